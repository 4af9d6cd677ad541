/*
 * Sends JSON requests to the "_control" path of a local HTTP service, on the port fixed at build
 * time by BRELIO_STANDIN_PORT. Any failure becomes a gtest failure, and the call returns a null
 * value. The account helpers build on this: CreateAccount posts to "/accounts" and copies the
 * answer's fields.
 */
#include "StandinControl.h"

#include <gtest/gtest.h>

#include <memory>

#include "BrelioCore/JXHttpRequest.h"
#include "BrelioCore/TextConvert.h"

// The macro has two levels so that the port macro is expanded before it is turned into a string; a
// single level would produce the macro's name instead.
#define BRELIO_STRINGIZE2(x) #x
#define BRELIO_STRINGIZE(x) BRELIO_STRINGIZE2(x)

namespace brelio::test {
namespace {

Json::Value Call(int method, const std::string& pathAndQuery, const std::string& body) {
    const std::wstring url = L"http://localhost:" + Utf8ToWide(BRELIO_STRINGIZE(BRELIO_STANDIN_PORT)) +
                             L"/_control" + Utf8ToWide(pathAndQuery);
    CJXHttpRequest request;
    request.AddHeaders(L"Content-Type: application/json");
    // A failed Open is recorded as a failure, but the request still goes ahead.
    EXPECT_EQ(request.Open(0), S_OK);
    CJXMemoryStream response;
    const HRESULT hr = request.GetResponse(CJXUri(url), method, body.data(), static_cast<DWORD>(body.size()),
                                           &response, 0);
    if (FAILED(hr)) {
        ADD_FAILURE() << "control call " << pathAndQuery << " failed: 0x" << std::hex << hr;
        return Json::Value();
    }
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* begin = reinterpret_cast<const char*>(response.GetData());
    std::string errors;
    // The answer must parse, must be an object, and must have "ok" set to true; for example,
    // {"ok":false} counts as a failure, and its raw text goes into the failure message.
    if (!reader->parse(begin, begin + response.GetSize(), &root, &errors) || !root.isObject() ||
        !root["ok"].asBool()) {
        ADD_FAILURE() << "control call " << pathAndQuery << " answered "
                      << std::string(begin, response.GetSize());
        return Json::Value();
    }
    return root;
}

}  // namespace

Json::Value ControlGet(const std::string& pathAndQuery) { return Call(CJXHttpRequest::kRead, pathAndQuery, {}); }

Json::Value ControlPost(const std::string& pathAndQuery, const Json::Value& body) {
    Json::StreamWriterBuilder writer;
    // Empty indentation writes the body compactly on one line.
    writer["indentation"] = "";
    return Call(CJXHttpRequest::kSubmit, pathAndQuery, Json::writeString(writer, body));
}

std::string ElsewhereAddress(const std::string& path) {
    return std::string("http://") + kElsewhereHost + ":" + BRELIO_STRINGIZE(BRELIO_STANDIN_PORT) + path;
}

std::wstring StandinAccount::SessionHeader() const {
    // The two header lines are joined by CRLF, with no break after the last one.
    return L"SESSION: " + Utf8ToWide(session) + L"\r\nBrelio-Tenant-Domain: " + Utf8ToWide(tenantDomain);
}

StandinAccount CreateAccount(const std::string& tenant, const std::string& userCode) {
    Json::Value body;
    body["tenant"] = tenant;
    body["userCode"] = userCode;
    body["name"] = "Test User";
    // Fields missing from the answer, including those of a null answer from a failed call, come
    // back from asString as empty strings.
    const Json::Value answer = ControlPost("/accounts", body);
    StandinAccount account;
    account.session = answer["session"].asString();
    account.driveId = answer["driveId"].asString();
    account.tenant = tenant;
    account.tenantDomain = answer["tenantDomain"].asString();
    return account;
}

}  // namespace brelio::test
