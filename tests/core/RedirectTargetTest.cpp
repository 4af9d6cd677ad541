// Where a request may follow a redirect: only within its own scheme, host
// and port.
#include <gtest/gtest.h>

#include "BrelioCore/JXHttpRequest.h"
#include "BrelioCore/TextConvert.h"

namespace {

TEST(RedirectTarget, OnlyTheRequestsOwnSchemeHostAndPort) {
    const std::wstring from = L"https://drive-api.brelio.com/files?parentId=root";
    const struct {
        const wchar_t* location;
        const wchar_t* target;  // null: refused
    } cases[] = {
        {L"https://drive-api.brelio.com/files?parentId=7", L"https://drive-api.brelio.com/files?parentId=7"},
        {L"https://DRIVE-API.Brelio.com/x", L"https://DRIVE-API.Brelio.com/x"},
        {L"https://drive-api.brelio.com:443/x", L"https://drive-api.brelio.com:443/x"},
        {L"/changes?size=10", L"https://drive-api.brelio.com/changes?size=10"},
        {L"moved", L"https://drive-api.brelio.com/moved"},
        {L"//drive-api.brelio.com/x", L"https://drive-api.brelio.com/x"},
        {L"http://drive-api.brelio.com/files?parentId=7", nullptr},  // from https to http
        {L"https://drive-api.brelio.com:8443/x", nullptr},
        {L"https://evil.example/x", nullptr},
        {L"//evil.example/x", nullptr},
        {L"https://cdn.brelio.com/x", nullptr},  // another host of the service
        {L"https://drive-api.brelio.com.evil.example/x", nullptr},
        {L"https://drive-api.brelio.com@evil.example/x", nullptr},
        {L"https://user:secret@drive-api.brelio.com/x", nullptr},
        {L"https://evil.example\\@drive-api.brelio.com/x", nullptr},
        {L"https://drive-api.brelio.com /x", nullptr},
        {L"file:///C:/x", nullptr},
        {L"", nullptr},
    };
    for (const auto& c : cases) {
        std::wstring target = L"unchanged";
        EXPECT_EQ(CJXHttpRequest::ResolveSameOriginRedirect(from, c.location, target), c.target != nullptr)
            << brelio::WideToUtf8(c.location);
        EXPECT_EQ(target, c.target ? c.target : L"unchanged") << brelio::WideToUtf8(c.location);
    }
}

TEST(RedirectTarget, APortIsPartOfTheOrigin) {
    const std::wstring from = L"http://drive-api.localhost:18480/drives";
    std::wstring target;
    EXPECT_TRUE(CJXHttpRequest::ResolveSameOriginRedirect(from, L"/files", target));
    EXPECT_EQ(target, L"http://drive-api.localhost:18480/files");
    EXPECT_FALSE(CJXHttpRequest::ResolveSameOriginRedirect(from, L"http://drive-api.localhost/files", target));
    EXPECT_FALSE(CJXHttpRequest::ResolveSameOriginRedirect(from, L"http://drive-api.localhost:18481/files", target));
}

}  // namespace
