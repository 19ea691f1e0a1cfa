// The sign-in fields of the preferences' sync pane: what the user changed goes to the settings
// and the secret store, and only that; the window shows the account as it is kept.
#include "Document/PreferenceController.h"

#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Platform/Cloud/CloudContainer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace PreferenceCloudAccountTests {

class PreferenceCloudAccountTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousMainBundle = platform::Bundle::main().name();
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        platform::SecretStore::setShared(secrets);
        controller = std::make_shared<PreferenceController>();
        controller->loadNib();
        controller->activateWithPane(MRPreferencesSyncIdentifier);
    }

    void TearDown() override
    {
        if (!controller->isClosed())
            controller->close();
        controller->hide();
        controller.reset();
        platform::SecretStore::setShared(nullptr);
        platform::Bundle::setMainBundleName(previousMainBundle);
    }

    // Replaces the field's text as typed; Return leaves the field unless told otherwise.
    static void type(QLineEdit *field, const QString &text, bool pressReturn = true)
    {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        if (pressReturn)
            QTest::keyClick(field, Qt::Key_Return);
    }

    static QString setting(const QString &key) { return platform::UserDefaults::standard().stringForKey(key); }
    QString kept(const QString &user) const
    {
        return secrets->readPassword(platform::CloudContainer::SecretService, user).value_or(QStringLiteral("<none>"));
    }

    UserDefaultScope address{platform::CloudContainer::AddressDefaultsKey, QVariant()};
    UserDefaultScope user{platform::CloudContainer::UserDefaultsKey, QVariant()};
    std::shared_ptr<platform::MemorySecretStore> secrets = std::make_shared<platform::MemorySecretStore>();
    std::shared_ptr<PreferenceController> controller;
    QString previousMainBundle;
};

TEST_F(PreferenceCloudAccountTest, WhatTheUserChangedIsKeptAndOnlyThat)
{
    PreferenceController &prefs = *controller;
    ASSERT_NE(prefs.cloudAddressField(), nullptr);
    EXPECT_TRUE(prefs.cloudAddressField()->text().isEmpty());
    EXPECT_EQ(prefs.cloudPasswordField()->echoMode(), QLineEdit::Password);

    // An address that would carry the login in the clear is kept as typed, and the pane says
    // why it will not be used.
    type(prefs.cloudAddressField(), QStringLiteral("http://couch.example.org:5984/"));
    EXPECT_EQ(setting(platform::CloudContainer::AddressDefaultsKey), QStringLiteral("http://couch.example.org:5984/"));
    EXPECT_TRUE(prefs.cloudStatusField()->text().startsWith(QStringLiteral("The address must begin with https://")))
        << prefs.cloudStatusField()->text().toStdString();
    type(prefs.cloudAddressField(), QStringLiteral("  https://couch.example.org/ "));
    EXPECT_EQ(setting(platform::CloudContainer::AddressDefaultsKey), QStringLiteral("https://couch.example.org/"));
    EXPECT_TRUE(prefs.cloudStatusField()->text().isEmpty());

    type(prefs.cloudUserField(), QStringLiteral("ann"));
    type(prefs.cloudPasswordField(), QStringLiteral("first secret"));
    EXPECT_EQ(setting(platform::CloudContainer::UserDefaultsKey), QStringLiteral("ann"));
    EXPECT_EQ(kept(QStringLiteral("ann")), QStringLiteral("first secret"));
    EXPECT_FALSE(setting(platform::CloudContainer::UserDefaultsKey).contains(QStringLiteral("secret")));

    // A new name takes the typed password along and leaves the old name's as it was.
    type(prefs.cloudUserField(), QStringLiteral("bob"));
    EXPECT_EQ(kept(QStringLiteral("bob")), QStringLiteral("first secret"));
    EXPECT_EQ(kept(QStringLiteral("ann")), QStringLiteral("first secret"));

    // An emptied password field forgets the password.
    type(prefs.cloudPasswordField(), QString());
    EXPECT_EQ(kept(QStringLiteral("bob")), QStringLiteral("<none>"));

    // A field the user leaves by closing the window counts as well.
    type(prefs.cloudPasswordField(), QStringLiteral("second secret"), false);
    static_cast<QWidget &>(prefs).close();
    EXPECT_EQ(kept(QStringLiteral("bob")), QStringLiteral("second secret"));

    // Shown again, the window shows the account as it is kept now.
    secrets->writePassword(platform::CloudContainer::SecretService, QStringLiteral("bob"), QStringLiteral("changed elsewhere"));
    platform::UserDefaults::standard().setString(QStringLiteral("https://other.example.org/"), platform::CloudContainer::AddressDefaultsKey);
    prefs.activateWithPane(MRPreferencesSyncIdentifier);
    EXPECT_EQ(prefs.cloudAddressField()->text(), QStringLiteral("https://other.example.org/"));
    EXPECT_EQ(prefs.cloudUserField()->text(), QStringLiteral("bob"));
    EXPECT_EQ(prefs.cloudPasswordField()->text(), QStringLiteral("changed elsewhere"));
    // Leaving untouched fields writes nothing.
    secrets->deletePassword(platform::CloudContainer::SecretService, QStringLiteral("bob"));
    QTest::keyClick(prefs.cloudPasswordField(), Qt::Key_Return);
    EXPECT_EQ(kept(QStringLiteral("bob")), QStringLiteral("<none>"));
    // Nor does closing the window put back a setting changed elsewhere while it was open.
    platform::UserDefaults::standard().removeObjectForKey(platform::CloudContainer::AddressDefaultsKey);
    platform::UserDefaults::standard().setString(QStringLiteral("carl"), platform::CloudContainer::UserDefaultsKey);
    static_cast<QWidget &>(prefs).close();
    EXPECT_TRUE(setting(platform::CloudContainer::AddressDefaultsKey).isEmpty());
    EXPECT_EQ(setting(platform::CloudContainer::UserDefaultsKey), QStringLiteral("carl"));
    EXPECT_EQ(kept(QStringLiteral("carl")), QStringLiteral("<none>"));
}

} // namespace PreferenceCloudAccountTests
