// Merging a long recorded track into a grid network, as the merge benchmark does at its smaller
// size (10,000 track points over about 1,000 sections, options 15). What the merge makes is
// pinned by digests taken from the code as it stood before the merge was made fast: the
// network's dictionary form afterwards, and the undo actions the merge registered. Work on the
// merge's speed must leave both exactly as they are. The network's digest was taken again when
// the lengths along tracks came to count steps under 1e-5 degrees (the recorded track's points
// lie closer than a metre to the grid's here and there): the same way points, sections and undo
// actions, with distances along the sections up to 3 m longer and the points the merge places at
// a distance moved with them (one of them 25 m along its section).

#include "MRModelMergeController.h"
#include "MergeNetworkGenerator.h"

#include "MRModelSnapshot.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QCryptographicHash>
#include <QHash>
#include <QStringList>

#include <algorithm>

namespace MRModelMergeControllerRecordedTrackTestsFile {

// An undo manager that notes the operation that registered each action outside undo and redo.
class RecordingUndoManager : public HVUndoManager
{
public:
    void forwardInvocation(const void *target, Action action) override
    {
        if (action && isUndoRegistrationEnabled() && !isUndoing() && !isRedoing())
            callers.append(lastCaller() ? QByteArray(lastCaller()) : QByteArray("-"));
        HVUndoManager::forwardInvocation(target, std::move(action));
    }

    QByteArrayList callers;
};

// The dictionary form of the network written as text that does not depend on the generated
// identifiers: every identifier becomes the number of its first appearance, walking the way
// points, then the sections, then the routes. In the model's order two networks built the same
// way write the same text; in the order of the identifiers (which an undo may change less than
// the model's order) the same elements write the same text.
class CanonicalForm
{
public:
    enum class Order { Model, Identifiers };

    QByteArray write(const std::shared_ptr<MRModelController> &model, Order order = Order::Model)
    {
        // The track points' distances are filled in when first needed: fill them now, so that
        // the form does not depend on which operation needed them.
        for (const auto &section : model->sections())
            section->geoPointAtDistance(0);
        const auto snapshot = std::make_shared<MRModelSnapshot>();
        const bool byID = order == Order::Identifiers;
        snapshot->setWaypoints(byID ? sortedByID(model->wayPoints()) : model->wayPoints());
        snapshot->setSections(byID ? sortedByID(model->sections()) : model->sections());
        snapshot->setRoutes(byID ? sortedByID(model->routes()) : model->routes());
        QVariantMap contents = snapshot->serialize().value(MRModelSnapshot::ContentsKey).toMap();
        contents.remove(MRModelSnapshot::IDKey);
        QByteArray text;
        for (const QString &key : {MRModelSnapshot::WayPointsKey, MRModelSnapshot::SectionsKey, MRModelSnapshot::RoutesKey}) {
            text += key.toUtf8() + ':';
            writeValue(contents.value(key), QString(), text);
            text += '\n';
        }
        return text;
    }

private:
    template<typename T>
    static QList<std::shared_ptr<T>> sortedByID(QList<std::shared_ptr<T>> list)
    {
        std::sort(list.begin(), list.end(), [](const std::shared_ptr<T> &a, const std::shared_ptr<T> &b) {
            return a->serializedObjectID() < b->serializedObjectID();
        });
        return list;
    }

    // The keys under which a form names an element by its identifier.
    static bool isIdentifierKey(const QString &key)
    {
        return key == QLatin1String("id") || key == QLatin1String("start") || key == QLatin1String("end")
               || key == QLatin1String("sections");
    }

    QByteArray token(const QString &identifier)
    {
        const auto found = _tokens.constFind(identifier);
        if (found != _tokens.cend())
            return *found;
        const QByteArray made = '#' + QByteArray::number(_tokens.size());
        _tokens.insert(identifier, made);
        return made;
    }

    // Maps in key order, lists in order, numbers with every digit.
    void writeValue(const QVariant &value, const QString &key, QByteArray &text)
    {
        switch (value.typeId()) {
        case QMetaType::QVariantMap: {
            const QVariantMap map = value.toMap();
            text += '{';
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                text += it.key().toUtf8() + '=';
                writeValue(it.value(), it.key(), text);
                text += ';';
            }
            text += '}';
            break;
        }
        case QMetaType::QVariantList: {
            text += '[';
            for (const QVariant &element : value.toList()) {
                writeValue(element, key, text);
                text += ',';
            }
            text += ']';
            break;
        }
        case QMetaType::Double:
            text += QByteArray::number(value.toDouble(), 'g', 17);
            break;
        case QMetaType::QString:
            text += isIdentifierKey(key) ? token(value.toString()) : '"' + value.toString().toUtf8() + '"';
            break;
        default:
            text += value.toString().toUtf8();
            break;
        }
    }

    QHash<QString, QByteArray> _tokens;
};

QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

TEST(MRModelMergeControllerRecordedTrack, MergingTenThousandPointsIntoAThousandSectionsGivesThePinnedNetwork)
{
    constexpr int PointCount = 10000;
    constexpr int SectionCount = 1000;
    const mergegen::Plane plane(8.5, 47.3);
    const auto undo = std::make_shared<RecordingUndoManager>();
    undo->setGroupsByEvent(false);
    const auto model = mergegen::newModelController(undo);
    const mergegen::GridNetwork grid(plane, mergegen::GridNetwork::sideForSectionCount(SectionCount), 600, 10);
    grid.fill(model);
    const auto route =
        mergegen::importedRoute(plane, mergegen::recordedSnakingTrack(grid, PointCount), QStringLiteral("recorded"));
    model->addRoute(route);
    const auto merger = MRModelMergeController::modelMergeControllerModelController(model);
    const QByteArray before = CanonicalForm().write(model, CanonicalForm::Order::Identifiers);

    undo->beginUndoGrouping();
    const auto merged = merger->consolidatedMergeRoute(route, 15);
    undo->endUndoGrouping();

    ASSERT_TRUE(merged);
    const QByteArray after = CanonicalForm().write(model);
    const QByteArray afterByID = CanonicalForm().write(model, CanonicalForm::Order::Identifiers);
    EXPECT_EQ(model->wayPoints().size(), 554);
    EXPECT_EQ(model->sections().size(), 1061);
    EXPECT_EQ(merged->sections().size(), 59);
    EXPECT_EQ(merger->lastConsolidationPasses(), 2);
    EXPECT_EQ(sha256(after), QByteArray("b373d70cf563d74004233f9dd1b1d86c1023353d5284eac9376f42ccfcd78055"));
    EXPECT_EQ(undo->callers.size(), 474);
    EXPECT_EQ(sha256(undo->callers.join('\n')), QByteArray("867eec7904c07b4bc95763b4774a215a22d9bde2a553083ab8036675a9ea76b7"));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("deleteSection"));

    // The whole merge undoes to the network as it was and redoes to the merged one.
    undo->undo();
    EXPECT_TRUE(CanonicalForm().write(model, CanonicalForm::Order::Identifiers) == before);
    undo->redo();
    EXPECT_TRUE(CanonicalForm().write(model, CanonicalForm::Order::Identifiers) == afterByID);
    merger->dispose();
    model->dispose();
}

} // namespace MRModelMergeControllerRecordedTrackTestsFile
