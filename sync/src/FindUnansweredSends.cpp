// Before a pass sends anything again, the items its earlier sends made on
// the drive, though their answers were lost, are looked for among what the
// pass knows of the drive: found, one takes the row its answer would have
// written, and the pass then follows a rename or move made there since
// as of any synced item.
#include <shlwapi.h>

#include <set>

#include "BrelioServices/Log.h"
#include "BrelioSync/FileSyncThread.h"
#include "BrelioSync/FileTimes.h"
#include "BrelioSync/LocalName.h"
#include "BrelioSync/RemoteLookups.h"
#include "BrelioSync/UnansweredSends.h"

void CFileSyncThread::NoteSend(const wchar_t* path, bool isFolder, uint64_t parentId, HRESULT result) {
    m_unanswered.Note(Relative(path), isFolder, parentId, result);
}

void CFileSyncThread::FindUnansweredSends(const ChangeInfoList& remoteChanges) {
    if (m_unanswered.IsEmpty()) return;
    std::vector<const FileInfo*> live;
    for (const ChangeInfo& change : remoteChanges)
        if (change.changeType == "updated") live.push_back(&change.file);
    TakeSentItems(live, nullptr);
}

void CFileSyncThread::FindUnansweredSends(const FileInfoList& listing, uint64_t folderId) {
    if (m_unanswered.IsEmpty()) return;
    std::vector<const FileInfo*> live;
    for (const FileInfo& entry : listing) live.push_back(&entry);
    TakeSentItems(live, &folderId);
}

namespace {

// Nothing stands here where the drive's item is: beside the sent item when
// it comes from the listing of the folder it was sent into, else at its
// path from the drive's root.
bool IsPlaceFreeHere(const std::wstring& root, const FileInfo& info, const std::wstring& sentPath, bool listed) {
    std::wstring place;
    if (listed) {
        const std::wstring folder(sentPath.c_str(), static_cast<size_t>(::PathFindFileNameW(sentPath.c_str()) - sentPath.c_str()));
        place = folder + info.name;
    } else if (FAILED(JoinRemoteRelativePath(root.c_str(), RemotePathToRowName(info.path), place))) {
        return false;
    }
    return ::GetFileAttributesW(place.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool CFileSyncThread::IsSendStillOpen(const UnansweredSend& send, const std::wstring& path) {
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != send.isFolder)
        return false;
    FileRecord row;
    const HRESULT found = Storage().GetFile(path.c_str(), row);
    // A folder found made keeps its entry while its row holds the item, so
    // that sending it again takes that item.
    if (send.foundId != 0) return found == S_OK && row.file_id == send.foundId;
    // A row written by other means since (the drive's answer to a later
    // send, the same content met at its name) settles it; a row that
    // cannot be read leaves it open.
    return found != S_OK;
}

void CFileSyncThread::TakeSentItems(const std::vector<const FileInfo*>& known, const uint64_t* listedFolder) {
    std::set<uint64_t> taken;
    std::vector<UnansweredSend>& sends = m_unanswered.Sends();
    std::erase_if(sends, [&](UnansweredSend& send) {
        if (listedFolder != nullptr && send.parentId != *listedFolder) return false;
        const std::wstring path = RootJoin(send.name);
        if (!IsSendStillOpen(send, path)) return true;
        if (send.foundId != 0) return false;
        std::vector<UnrecordedItem> items;
        for (const FileInfo* info : known) {
            FileRecord held;
            if (taken.count(info->id) || Storage().GetFile(info->id, held) != S_FALSE) continue;
            UnrecordedItem item;
            item.info = info;
            item.inSentFolder = listedFolder != nullptr || IsInFolderOf(info->path, send.name);
            item.placeFreeHere = IsPlaceFreeHere(m_env.syncRoot, *info, path, listedFolder != nullptr);
            items.push_back(item);
        }
        uint64_t size = 0;
        FILETIME lastWrite = {};
        const FileInfo* found = FindSentItem(send, items, [&](const FileInfo& info) {
            return HasSameContent(info, path.c_str(), size, lastWrite);
        });
        if (found == nullptr) return false;
        // A folder the drive still has where it was sent is one folder with
        // the local one: the remote phase, or the walk, takes it up by its
        // name and walks it, and so finds what was put in it that no record
        // names (a walk made it while the database refused its rows).
        if (send.isFolder && (listedFolder != nullptr || IsInFolderOf(found->path, send.name)) &&
            _wcsicmp(found->name.c_str(), ::PathFindFileNameW(send.name.c_str())) == 0)
            return true;
        const uint64_t written = send.isFolder ? SystemTimeTicks() : FileTimeToTicks(lastWrite);
        if (FAILED(Storage().InsertFile(*found, path.c_str(), size, written, FILE_STATUS_SYNCED))) return false;
        Log(L"%s - found on the drive, made before its answer was lost.", path.c_str());
        taken.insert(found->id);
        // A file is settled by its row; a folder is still to be sent by
        // its record, which then takes the found one.
        send.foundId = found->id;
        return !send.isFolder;
    });
}
