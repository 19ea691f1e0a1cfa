#include "HVURLRequest.h"

#include "HVDownloadRedaction.h"

#include <gtest/gtest.h>

TEST(HVURLRequest, SignatureHashesMethodURLAndParameters)
{
    // A method value other than GET and POST adds no prefix, so the hashed text is the URL
    // text alone: the worked values of the hash.
    struct Case
    {
        QString url;
        QString signature;
    };
    for (const Case &c : {Case{"abc", "d0chhd"}, Case{"", "rfe"}}) {
        HVURLRequest request;
        request.setMethod(7);
        request.setUrlString(c.url);
        EXPECT_EQ(request.signature(), c.signature) << c.url.toStdString();
        EXPECT_TRUE(request.HTTPMethod().isNull());
    }

    const auto get = HVURLRequest::requestWithURLString("https://example.org/search");
    const auto post = HVURLRequest::requestWithURLString("https://example.org/search");
    post->setMethod(HVURLRequestMethodPOST);
    for (const auto &request : {get, post}) {
        request->setObjectForKeyedSubscript("1", "a");
        request->setObjectForKeyedSubscript("2", "b");
    }
    EXPECT_NE(get->signature(), post->signature()) << "GET and POST prefixes differ";

    const auto reordered = HVURLRequest::requestWithURLString("https://example.org/search");
    reordered->setObjectForKeyedSubscript("2", "b");
    reordered->setObjectForKeyedSubscript("1", "a");
    EXPECT_NE(get->signature(), reordered->signature());
    reordered->setObjectForKeyedSubscript("9", "b"); // clears the cached signature
    const auto same = HVURLRequest::requestWithURLString("https://example.org/search");
    same->setObjectForKeyedSubscript("9", "b");
    same->setObjectForKeyedSubscript("1", "a");
    EXPECT_EQ(reordered->signature(), same->signature()) << "a key set again keeps its place";
}

TEST(HVURLRequest, GETStringPOSTBodyAndURL)
{
    const auto bare = HVURLRequest::requestWithURLString("https://example.org/a?q=1");
    EXPECT_TRUE(bare->parametersAsGETString().isNull());
    EXPECT_FALSE(bare->HTTPostBody().isNull());
    EXPECT_TRUE(bare->HTTPostBody().isEmpty());
    EXPECT_EQ(bare->url(), QUrl("https://example.org/a?q=1"));

    const auto request = HVURLRequest::requestWithURLString("https://example.org/a?q=1");
    request->setObjectForKeyedSubscript("1", "b");
    request->setObjectForKeyedSubscript("x&y=z", "a");
    request->setObjectForKeyedSubscript("3", "b");
    request->setObjectForKeyedSubscript(QVariant(), "nothing");
    EXPECT_EQ(request->parametersAsGETString(), "b=3&a=x%26y%3Dz");
    EXPECT_EQ(request->HTTPMethod(), "GET");
    EXPECT_EQ(request->url().toString(QUrl::FullyEncoded), "https://example.org/a?q=1?b=3&a=x%26y%3Dz");
    EXPECT_EQ(request->parameterKeys(), (QStringList{"b", "a", "nothing"}));

    request->setMethod(HVURLRequestMethodPOST);
    EXPECT_EQ(request->HTTPostBody(), QByteArray("b=3&a=x&y=z")) << "bodies are not encoded";
    EXPECT_EQ(request->url(), QUrl("https://example.org/a?q=1")) << "POST keeps its parameters out of the URL";
    EXPECT_EQ(request->HTTPMethod(), "POST");

    EXPECT_FALSE(HVURLRequest::requestWithURLString("http://exa mple.org/{}")->url().isValid());
}

TEST(HVURLRequest, RequestKeyTellsCollidingSignaturesApart)
{
    // "Ab" and "BA" have the same djb2 hash: 65 * 33 + 98 == 66 * 33 + 65.
    const auto ab = HVURLRequest::requestWithURLString("https://example.org/search?q=Ab");
    const auto ba = HVURLRequest::requestWithURLString("https://example.org/search?q=BA");
    ASSERT_EQ(ab->signature(), ba->signature());
    EXPECT_NE(ab->requestKey(), ba->requestKey());

    // Body and referrer count too, and no two splits of the same characters give one key.
    const auto post = [](const QString &url, const QString &value, const QString &referrer) {
        auto request = HVURLRequest::requestWithURLString(url);
        request->setMethod(HVURLRequestMethodPOST);
        request->setObjectForKeyedSubscript(value, "v");
        request->setReferrer(referrer);
        return request->requestKey();
    };
    EXPECT_NE(post("https://e.org/x", "1", ""), post("https://e.org/x", "2", ""));
    EXPECT_NE(post("https://e.org/x", "1", "a"), post("https://e.org/x", "1", "b"));
    EXPECT_NE(post("https://e.org/x", "1 1:b", ""), post("https://e.org/x", "1", "b"));
    EXPECT_EQ(post("https://e.org/x", "1", "a"), post("https://e.org/x", "1", "a"));
    EXPECT_EQ(post("https://e.org/x", "1", "a"), "POST 15:https://e.org/x 3:v=1 1:a");
    EXPECT_EQ(HVURLRequest::requestWithURLString("https://e.org/x")->requestKey(), "GET 15:https://e.org/x 0:");
}

TEST(HVURLRequest, CredentialsAreRedactedInDescriptions)
{
    const auto request = HVURLRequest::requestWithURLString("https://user:secret@example.org/route");
    request->setObjectForKeyedSubscript("s3cr3t", "key");
    request->setObjectForKeyedSubscript("Ann", "UserName");
    request->setObjectForKeyedSubscript("10", "monkey");
    const QString text = request->description();
    EXPECT_TRUE(text.contains("GET https://REDACTED:REDACTED@example.org/route?key=REDACTED&UserName=REDACTED&monkey=10"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("s3cr3t"));
    EXPECT_FALSE(text.contains("secret"));

    struct Case
    {
        QString text;
        QString redacted;
    };
    const Case cases[] = {
        {"apikey=1&x=2", "apikey=REDACTED&x=2"},
        {"a?TOKEN=abc;password=p#frag", "a?TOKEN=REDACTED;password=REDACTED#frag"},
        {"a?keys=1&mykey=2", "a?keys=1&mykey=2"},
        {"ResolveIP?IPaddress=1.2.3.4&LicenseKey=7", "ResolveIP?IPaddress=1.2.3.4&LicenseKey=REDACTED"},
        {"https://ann@example.org/x", "https://REDACTED@example.org/x"},
        {"https://example.org/x?next=a", "https://example.org/x?next=a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HVDownloadRedaction::redactedText(c.text), c.redacted);
}

TEST(HVURLRequest, SafeDownloadPaths)
{
    struct Case
    {
        QString path;
        bool safe;
    };
    const Case cases[] = {
        {"/home/a/cache/12/2200/1343.png", true}, {"/x", true},          {"", false},
        {"relative/file.png", false},             {"/a/../b", false},    {"/a/./b", false},
        {"/a//b", false},                         {"/a/b/", false},      {"/a/..", false},
        {"/a/..b", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HVURLRequest::isSafeDownloadPath(c.path), c.safe) << c.path.toStdString();
}
