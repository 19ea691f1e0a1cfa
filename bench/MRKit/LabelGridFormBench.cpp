// Rebuilding and laying out a form of the label grid, and laying it out again when its width
// changes, against a plain loop that does the same work by hand: a label and a control per row,
// filled from the same model object, placed in the same two columns with setGeometry(). Two
// sizes, 100 and 400 rows, show how time grows.
//
// The form cycles through the row kinds of the application's forms: read-only text, editable
// text, check box, rating, popup, a section header and a spacer now and then, every control
// bound to a key of one model object.

#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"

#include "PlainComparison.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Object.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

namespace LabelGridFormBenchDetail {

// The model of the form: a name, a note, a flag, a rating and a kind.
class FormModel : public platform::Object
{
public:
    QVariant name() const { return _name; }
    void setName(const QVariant &value) { changeValueForKey("name", _name, value); }
    QVariant note() const { return _note; }
    void setNote(const QVariant &value) { changeValueForKey("note", _note, value); }
    QVariant done() const { return _done; }
    void setDone(const QVariant &value) { changeValueForKey("done", _done, value); }
    QVariant rating() const { return _rating; }
    void setRating(const QVariant &value) { changeValueForKey("rating", _rating, value); }
    QVariant kind() const { return _kind; }
    void setKind(const QVariant &value) { changeValueForKey("kind", _kind, value); }

private:
    QVariant _name = QStringLiteral("Evening run along the river");
    QVariant _note = QStringLiteral("Windy on the ridge, easy on the way back");
    QVariant _done = true;
    QVariant _rating = 4.0;
    QVariant _kind = 2;
};

const auto formModelClass = platform::ClassRegistration<FormModel>(QStringLiteral("LabelGridFormBenchModel"))
                                .property("name", &FormModel::name, &FormModel::setName)
                                .property("note", &FormModel::note, &FormModel::setNote)
                                .property("done", &FormModel::done, &FormModel::setDone)
                                .property("rating", &FormModel::rating, &FormModel::setRating)
                                .property("kind", &FormModel::kind, &FormModel::setKind);

// Builds a bound form of a number of rows whenever the grid reloads.
class FormBuilder : public HVModelDisplayDataSourceDelegate
{
public:
    FormBuilder(int rows, std::shared_ptr<FormModel> model)
        : _rows(rows)
        , _model(std::move(model))
    {
    }

    void configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource) override
    {
        auto *grid = dynamic_cast<HVLabelGridView *>(dataSource);
        if (!grid)
            return;
        for (int i = 0; i < _rows; ++i) {
            const QString identifier = QStringLiteral("row%1").arg(i);
            const QString label = QStringLiteral("Label %1").arg(i);
            switch (i % 10) {
            case 0:
                grid->addRowWithIdentifier(identifier, label, HVModelDisplaySectionHeaderType,
                                           HVLabelGridLayoutLabelBeside);
                break;
            case 1:
            case 6:
                grid->addRowWithIdentifier(identifier, label, HVModelDisplayLabelType, HVLabelGridLayoutLabelBeside);
                grid->bindValueOfRowWithIdentifier(identifier, _model, QStringLiteral("name"));
                break;
            case 2:
            case 7:
                grid->addRowWithIdentifier(identifier, label, HVModelDisplayTextFieldType,
                                           HVLabelGridLayoutLabelBeside);
                grid->bindValueOfRowWithIdentifier(identifier, _model, QStringLiteral("note"));
                break;
            case 3:
                grid->addRowWithIdentifier(identifier, label, HVModelDisplayCheckBoxType, HVLabelGridLayoutLabelBeside);
                grid->bindValueOfRowWithIdentifier(identifier, _model, QStringLiteral("done"));
                break;
            case 4:
                grid->addRowWithIdentifier(identifier, label, HVModelDisplayRatingType, HVLabelGridLayoutLabelBeside);
                grid->bindValueOfRowWithIdentifier(identifier, _model, QStringLiteral("rating"));
                break;
            case 5: {
                QList<QAction *> entries;
                for (int kind = 0; kind < 4; ++kind)
                    entries.append(HVLabelGridViewItemSelectionMenuItemAdditions::menuItemWithTitle(
                        QStringLiteral("Kind %1").arg(kind), kind));
                grid->addPopupMenuRowWithIdentifier(identifier, label, entries);
                grid->bindValueOfRowWithIdentifier(identifier, _model, QStringLiteral("kind"));
                break;
            }
            case 8:
                grid->addCommentFieldRowWithIdentifier(identifier, 30);
                grid->bindValueOfRowWithIdentifier(identifier, _model, QStringLiteral("note"));
                break;
            default:
                grid->addSpacerWithHeight(6);
                break;
            }
        }
    }

private:
    int _rows;
    std::shared_ptr<FormModel> _model;
};

// The same form done by hand: a label and a control per row, texts read from the model, frames
// set in two columns from the top.
struct PlainForm
{
    PlainForm(int rows, const FormModel &model)
    {
        container.resize(300, 20 * rows + 40);
        for (int i = 0; i < rows; ++i) {
            auto *label = new QLabel(QStringLiteral("Label %1").arg(i), &container);
            QWidget *control = nullptr;
            if (i % 10 == 3) {
                auto *box = new QCheckBox(&container);
                box->setChecked(model.done().toBool());
                control = box;
            } else if (i % 10 == 2 || i % 10 == 7) {
                control = new QLineEdit(model.note().toString(), &container);
            } else {
                control = new QLabel(model.name().toString(), &container);
            }
            labels.push_back(label);
            controls.push_back(control);
        }
        layout(300);
    }

    void layout(int width)
    {
        const double column = 0.4 * width;
        double y = 20;
        for (size_t i = 0; i < labels.size(); ++i) {
            labels[i]->setGeometry(QRect(20, int(y), int(column - 40), 14));
            controls[i]->setGeometry(QRect(int(column - 20), int(y), int(width - column), 14));
            y += 19;
        }
    }

    QWidget container;
    std::vector<QWidget *> labels;
    std::vector<QWidget *> controls;
};

void BM_LabelGridReloadData(benchmark::State &state)
{
    const int rows = int(state.range(0));
    auto model = std::make_shared<FormModel>();
    FormBuilder builder(rows, model);
    HVLabelGridView grid(QRectF(0, 0, 300, 20 * rows + 40));
    grid.setDelegate(&builder);

    std::vector<double> times;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        grid.reloadData();
        times.push_back(plaincomparison::secondsSince(start));
        // The removed rows are disposed later on the main queue; here at once, outside the time.
        grid.collectDisposedGridViewItems();

        start = std::chrono::steady_clock::now();
        {
            PlainForm plain(rows, *model);
            benchmark::DoNotOptimize(plain.controls.data());
        }
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    grid.dispose();
}

void BM_LabelGridRelayoutOnResize(benchmark::State &state)
{
    const int rows = int(state.range(0));
    auto model = std::make_shared<FormModel>();
    FormBuilder builder(rows, model);
    HVLabelGridView grid(QRectF(0, 0, 300, 20 * rows + 40));
    grid.setDelegate(&builder);
    grid.reloadData();
    PlainForm plain(rows, *model);

    std::vector<double> times;
    std::vector<double> plainTimes;
    int width = 300;
    for (auto _ : state) {
        width = width == 300 ? 301 : 300; // a new width each run, so every frame changes
        auto start = std::chrono::steady_clock::now();
        grid.setFrame(QRectF(0, 0, width, grid.height()));
        times.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        plain.container.resize(width, plain.container.height());
        plain.layout(width);
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    grid.dispose();
}

} // namespace LabelGridFormBenchDetail

BENCHMARK(LabelGridFormBenchDetail::BM_LabelGridReloadData)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(LabelGridFormBenchDetail::BM_LabelGridRelayoutOnResize)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
