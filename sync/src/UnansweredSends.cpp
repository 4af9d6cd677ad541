// Sends whose answer was lost: the drive's item they made, found among
// what a pass knows of the drive, is taken as the local item's own.
#include "BrelioSync/UnansweredSends.h"

#include <algorithm>
#include <cwchar>

#include "BrelioServices/RestFrame.h"
#include "BrelioSync/RemoteLookups.h"

namespace {

// The last name of a row name.
const wchar_t* LeafOf(const std::wstring& name) {
    const size_t slash = name.find_last_of(L'\\');
    return name.c_str() + (slash == std::wstring::npos ? 0 : slash + 1);
}

}  // namespace

bool MayHaveBeenMade(HRESULT result) {
    if (SUCCEEDED(result)) return false;
    if (result == API_E_BAD_RESPONSE || result == API_E_NAME_EXISTS) return true;
    return result < API_E_HTTP_STATUS || result > API_E_LAST_SERVER_CODE;
}

bool IsInFolderOf(const std::wstring& remotePath, const std::wstring& rowName) {
    const std::wstring name = RemotePathToRowName(remotePath);
    const size_t folderLength = static_cast<size_t>(LeafOf(name) - name.c_str());
    const size_t sentLength = static_cast<size_t>(LeafOf(rowName) - rowName.c_str());
    return folderLength == sentLength && _wcsnicmp(name.c_str(), rowName.c_str(), folderLength) == 0;
}

const FileInfo* FindSentItem(const UnansweredSend& send, const std::vector<UnrecordedItem>& items,
                             const std::function<bool(const FileInfo&)>& sameContent) {
    const FileInfo* found = nullptr;
    for (const UnrecordedItem& item : items) {
        const FileInfo& info = *item.info;
        if (IsFileType(info.type.c_str()) == send.isFolder) continue;
        // Renamed in the folder it was sent into, or moved out of it
        // under the name it was sent with.
        const bool sameName = _wcsicmp(info.name.c_str(), LeafOf(send.name)) == 0;
        if (!item.inSentFolder && !sameName) continue;
        if (!(item.inSentFolder && sameName) && !item.placeFreeHere) continue;
        if (!send.isFolder) {
            if (sameContent(info)) return &info;
            continue;
        }
        if (found != nullptr) return nullptr;
        found = &info;
    }
    return found;
}

void CUnansweredSends::Note(const std::wstring& name, bool isFolder, uint64_t parentId, HRESULT result) {
    Forget(name);
    if (!MayHaveBeenMade(result)) return;
    if (m_sends.size() >= kMaxUnanswered) m_sends.erase(m_sends.begin());
    UnansweredSend send;
    send.name = name;
    send.isFolder = isFolder;
    send.parentId = parentId;
    m_sends.push_back(send);
}

void CUnansweredSends::Forget(const std::wstring& name) {
    std::erase_if(m_sends, [&](const UnansweredSend& send) { return _wcsicmp(send.name.c_str(), name.c_str()) == 0; });
}

bool CUnansweredSends::TakeFoundFolder(const std::wstring& name, uint64_t& folderId) {
    for (const UnansweredSend& send : m_sends) {
        if (!send.isFolder || send.foundId == 0 || _wcsicmp(send.name.c_str(), name.c_str()) != 0) continue;
        folderId = send.foundId;
        Forget(name);
        return true;
    }
    return false;
}
