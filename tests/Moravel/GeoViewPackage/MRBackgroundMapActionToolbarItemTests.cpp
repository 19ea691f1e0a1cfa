/*
 * Checks a toolbar item whose menu picks the background map, from its texts to the stored choice.
 * The fixture writes quality 5 into the shared user defaults, builds the item on a controller that
 * marks its texts and puts it into a toolbar. One number ties menu and default together: the tag
 * of a map source is the value stored when it is chosen. Tests change the default directly, call
 * menuWillOpen() by hand and read the tags again.
 */
#include "GoogleTileGeoSource.h"
#include "HVActionToolbar.h"
#include "HVUserDefaults.h"
#include "HVWindowController.h"
#include "MRBackgroundMapActionToolbarItem.h"
#include "MenuItem+HVKitAdditions.h"
#include "UserDefaultScope.h"

#include "Platform/AppKit/ResponderChain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace MRBackgroundMapActionToolbarItemTests {

// Answers every key with a marked text, so the test sees which texts came through it.
class MarkingWindowController : public HVWindowController
{
public:
    QString localizedStringForKey(const QString &key) override { return QStringLiteral("<%1>").arg(key); }
};

class BackgroundMapItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stored before the item is built, so its first menu already finds a known choice instead
        // of whatever the defaults held.
        defaults()->setInteger(5, MRBackgroundMapActionToolbarItem::MapDownloadQualityKey);
        item = new MRBackgroundMapActionToolbarItem(&controller);
        toolbar.addItem(item);
    }
    // The standard defaults are shared by the whole process; a value left here would leak into
    // later tests.
    void TearDown() override { defaults()->removeObjectForKey(MRBackgroundMapActionToolbarItem::MapDownloadQualityKey); }

    static const std::shared_ptr<HVUserDefaults> &defaults() { return HVUserDefaults::standardUserDefaults(); }
    QList<QAction *> items() const { return item->menu()->actions(); }
    // Returns a list rather than one tag, so two checked items or none show up as a failed
    // comparison.
    QList<int> checkedTags() const
    {
        QList<int> tags;
        for (QAction *action : items())
            if (!action->isSeparator() && HVKitAdditions::state(action) == 1)
                tags.append(HVKitAdditions::tag(action));
        return tags;
    }

    // Declared before the toolbar and therefore destroyed after it: the controller the item points
    // to outlives the toolbar.
    MarkingWindowController controller;
    HVActionToolbar toolbar;
    MRBackgroundMapActionToolbarItem *item = nullptr;
};

} // namespace MRBackgroundMapActionToolbarItemTests

using MRBackgroundMapActionToolbarItemTests::BackgroundMapItemTest;

TEST_F(BackgroundMapItemTest, SetsUpItsLabelAndTheMenuOfSources)
{
    EXPECT_EQ(item->identifier(), "MRBackgroundMapActionToolbarItem");
    EXPECT_EQ(item->windowController(), &controller);
    EXPECT_EQ(item->label(), "<backgroundMaps>");
    EXPECT_EQ(item->toolTip(), "<mapDownloadsDetail>");
    EXPECT_FALSE(item->image().isNull());
    EXPECT_TRUE(item->wantsMenuImageArrow());

    const QList<QAction *> actions = items();
    // Must stop the test on failure, because the loop below indexes seven actions.
    ASSERT_EQ(actions.size(), 7);
    struct Row
    {
        const char *title;
        const char *action;
        int tag;
        bool targetsItem;
    };
    // Menu order is not tag order: the sources run 1, 5, 4, 3, 2. A null title stands for the
    // separator, whose other columns are not read.
    const Row rows[] = {
        {"<displaySettings…>", "showDocumentSettings:", 0, false},
        {nullptr, nullptr, 0, false},
        {"<roadsBackgroundMaps>", "setMapSource:", 1, true},
        {"<osmBackgroundMaps>", "setMapSource:", 5, true},
        {"<terrainBackgroundMaps>", "setMapSource:", 4, true},
        {"<wmsBackgroundMaps>", "setMapSource:", 3, true},
        {"<satelliteBackgroundMaps>", "setMapSource:", 2, true},
    };
    for (int i = 0; i < 7; ++i) {
        const Row &row = rows[i];
        if (!row.title) {
            EXPECT_TRUE(actions[i]->isSeparator());
            continue;
        }
        EXPECT_EQ(actions[i]->text(), QString::fromUtf8(row.title)) << i;
        EXPECT_EQ(platform::ResponderChain::itemAction(actions[i]), row.action) << i;
        EXPECT_EQ(HVKitAdditions::tag(actions[i]), row.tag) << i;
        // Compares two truths: the sources must target the item, and the settings command must
        // not.
        EXPECT_EQ(platform::ResponderChain::itemTarget(actions[i]).qobject() == item, row.targetsItem) << i;
    }
    EXPECT_EQ(checkedTags(), QList<int>{5});
}

TEST_F(BackgroundMapItemTest, ChoosingASourceStoresItsKind)
{
    items()[3]->trigger();
    // The key is spelled out here, so renaming the constant's value, which would lose stored
    // choices, fails the test.
    EXPECT_EQ(defaults()->integerForKey("MRMapDownloadQuality"), 5);
    items()[6]->trigger();
    EXPECT_EQ(defaults()->integerForKey("MRMapDownloadQuality"), 2);
    EXPECT_EQ(checkedTags(), QList<int>{2});
}

TEST_F(BackgroundMapItemTest, TheCheckedItemFollowsTheDefaultWhenTheMenuOpens)
{
    defaults()->setInteger(0, "MRMapDownloadQuality");
    item->menuWillOpen(item->menu());
    EXPECT_EQ(checkedTags(), QList<int>{0}) << "maps off: the settings command is checked";
    EXPECT_EQ(HVKitAdditions::state(items()[0]), 1);

    // Unlike a hidden source, a value that matches no tag gets no fallback checkmark.
    defaults()->setInteger(6, "MRMapDownloadQuality");
    item->menuWillOpen(item->menu());
    EXPECT_TRUE(checkedTags().isEmpty()) << "no item carries the best available quality";
}

// Sources whose address or key ships empty are not offered, and a stored choice of one shows the
// default map checked; once the key is set the source comes back.
TEST_F(BackgroundMapItemTest, TheMenuOffersOnlySourcesThatShowTiles)
{
    const auto visibleTags = [&] {
        QList<int> tags;
        for (QAction *action : items())
            if (!action->isSeparator() && action->isVisible())
                tags.append(HVKitAdditions::tag(action));
        return tags;
    };
    item->menuWillOpen(item->menu());
    EXPECT_EQ(visibleTags(), (QList<int>{0, 1, 5, 3, 2}));

    defaults()->setInteger(4, "MRMapDownloadQuality");
    item->menuWillOpen(item->menu());
    EXPECT_EQ(checkedTags(), QList<int>{5});
    EXPECT_EQ(defaults()->integerForKey("MRMapDownloadQuality"), 4) << "the choice stays stored";

    // Set before the menu opens again, since menuWillOpen() is what brings tag 4 back and moves
    // the checkmark from 5 to the stored 4.
    UserDefaultScope key(GoogleTileGeoSource::APIKeyKey, QStringLiteral("k"));
    item->menuWillOpen(item->menu());
    EXPECT_EQ(visibleTags(), (QList<int>{0, 1, 5, 4, 3, 2}));
    EXPECT_EQ(checkedTags(), QList<int>{4});
}

TEST_F(BackgroundMapItemTest, SetUpAgainBuildsANewMenuAndDisposeForgetsTheController)
{
    // Kept for comparing addresses; it is not dereferenced after setupView().
    QMenu *first = item->menu();
    item->setupView();
    EXPECT_NE(item->menu(), first);
    EXPECT_EQ(item->menu()->actions().size(), 7);
    item->dispose();
    EXPECT_EQ(item->windowController(), nullptr);
}
