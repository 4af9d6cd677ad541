// Only cabinets from the service are downloaded.
#include <gtest/gtest.h>

#include "BrelioUpdate/UpdateLink.h"
#include "StandinRelease.h"
#include "BrelioCore/TextConvert.h"

namespace {

TEST(UpdateLink, ProductionTakesHttpsLinksOfTheServiceOnly) {
    const std::wstring base = L"https://update.brelio.com";
    const std::wstring domain = L"brelio.com";
    const struct {
        const wchar_t* link;
        bool trusted;
    } cases[] = {
        {L"https://update.brelio.com/release/drive/a.cab", true},
        {L"https://UPDATE.Brelio.com/a.cab", true},
        {L"https://cdn.brelio.com/a.cab", true},
        {L"https://brelio.com/a.cab", true},
        {L"https://update.brelio.com:443/a.cab", true},
        {L"https://cdn.brelio.com:443/a.cab", true},
        {L"https://update.brelio.com:8443/a.cab", false},        // another port
        {L"https://cdn.brelio.com:8443/a.cab", false},
        {L"http://update.brelio.com/a.cab", false},             // not HTTPS
        {L"ftp://update.brelio.com/a.cab", false},
        {L"file:///C:/a.cab", false},
        {L"https://evil.example/a.cab", false},
        {L"https://evilbrelio.com/a.cab", false},                // not a host of the domain
        {L"https://brelio.com.evil.example/a.cab", false},
        {L"https://update.brelio.com@evil.example/a.cab", false},  // the host is evil.example
        {L"https://user:secret@update.brelio.com/a.cab", false},
        {L"https://evil.example\\@update.brelio.com/a.cab", false},
        {L"https://update.brelio.com /a.cab", false},
        {L"update.brelio.com/a.cab", false},
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTrustedUpdateLink(c.link, base, domain), c.trusted) << brelio::WideToUtf8(c.link);
}

TEST(UpdateLink, TheSchemeAndPortAreTheUpdateHostsOwn) {
    const std::wstring base = L"http://update.localhost:18480";
    EXPECT_TRUE(IsTrustedUpdateLink(L"http://update.localhost:18480/release/drive/files/a.cab", base, L"localhost"));
    EXPECT_TRUE(IsTrustedUpdateLink(L"http://other.localhost:18480/a.cab", base, L"localhost"));
    EXPECT_FALSE(IsTrustedUpdateLink(L"http://other.localhost/a.cab", base, L"localhost"));
    EXPECT_FALSE(IsTrustedUpdateLink(L"http://update.localhost:18481/a.cab", base, L"localhost"));
    EXPECT_FALSE(IsTrustedUpdateLink(L"https://update.localhost:18480/a.cab", base, L"localhost"));
    EXPECT_FALSE(IsTrustedUpdateLink(L"http://127.0.0.1:18480/a.cab", base, L"localhost"));
}

TEST(UpdateLink, ARedirectIsFollowedOnlyToWhereALinkMayPoint) {
    const std::wstring base = L"https://update.brelio.com";
    const std::wstring domain = L"brelio.com";
    const std::wstring from = L"https://update.brelio.com/release/drive/win";
    const struct {
        const wchar_t* location;
        const wchar_t* next;  // null: refused
    } cases[] = {
        {L"https://cdn.brelio.com/m.json", L"https://cdn.brelio.com/m.json"},
        {L"/release/drive/m.json?x=1", L"https://update.brelio.com/release/drive/m.json?x=1"},
        {L"m.json", L"https://update.brelio.com/release/drive/m.json"},
        {L"//cdn.brelio.com/m.json", L"https://cdn.brelio.com/m.json"},
        {L"http://update.brelio.com/release/drive/win", nullptr},  // from HTTPS to HTTP
        {L"https://evil.example/m.json", nullptr},
        {L"https://cdn.brelio.com:8443/m.json", nullptr},
        {L"//evil.example/m.json", nullptr},
        {L"https://update.brelio.com@evil.example/m.json", nullptr},
        {L"https://user@update.brelio.com/m.json", nullptr},
        {L"file:///C:/m.json", nullptr},
        {L"https://evil.example /m.json", nullptr},
        {L"", nullptr},
    };
    for (const auto& c : cases) {
        std::wstring next = L"unchanged";
        EXPECT_EQ(FollowUpdateRedirect(from, c.location, base, domain, next), c.next != nullptr)
            << brelio::WideToUtf8(c.location);
        EXPECT_EQ(next, c.next ? c.next : L"unchanged") << brelio::WideToUtf8(c.location);
    }
}

TEST(UpdateLink, ThisBuildTakesItsOwnUpdateHost) {
    EXPECT_TRUE(IsTrustedUpdateLink(brelio::Utf8ToWide(brelio::test::ReleaseFileLink("update.cab"))));
    EXPECT_FALSE(IsTrustedUpdateLink(L"http://127.0.0.1/update.cab"));
}

}  // namespace
