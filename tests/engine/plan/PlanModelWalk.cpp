// The model's full walk: the facts of each of the walk's decisions gathered
// from the model as the engine gathers them (FullSyncFolder, the deletion
// checks, the leftover entries), and the walk's own planners run on them.
#include <algorithm>

#include "BrelioServices/RestFrame.h"
#include "BrelioSync/ChangeCodes.h"
#include "BrelioSync/FileTimes.h"
#include "BrelioSync/LocalChangePlan.h"
#include "BrelioSync/RemoteChangePlan.h"
#include "BrelioSync/RemoteLookups.h"
#include "BrelioSync/WalkPlan.h"
#include "PlanModel.h"
#include "PlanText.h"

namespace plan_model {

// Returns a copy of the queued changes minus the one being applied now. A queued record is dropped
// when its first row id is among the current change's row ids. A record with no row ids is always
// kept, and with no current change the copy is returned whole.
ChangeRecordList ModelRun::PendingChanges() const {
    ChangeRecordList pending = m_pending;
    if (m_current == nullptr) return pending;
    const std::vector<int64_t>& carried = m_current->row_ids;
    std::erase_if(pending, [&](const ChangeRecord& change) {
        return !change.row_ids.empty() &&
               std::find(carried.begin(), carried.end(), change.row_ids.front()) != carried.end();
    });
    return pending;
}

// A rename matches either by file id or by name. A zero file id skips the id test, and an empty
// name skips the name test. The name matches when it is the same as, or lies below, the rename's
// old or new name. The current change is left out because the list comes from PendingChanges.
bool ModelRun::IsRenamePending(uint64_t fileId, const std::wstring& name) const {
    for (const ChangeRecord& change : PendingChanges()) {
        if (change.action != CHANGE_ACTION_RENAMED) continue;
        if (fileId != 0 && change.file_id == fileId) return true;
        if (!name.empty() && (IsSameOrBelow(name, change.old_name) || IsSameOrBelow(name, change.name)))
            return true;
    }
    return false;
}

// Looks for a rename that brings something into the folder from outside it. The new name must be
// strictly longer than the folder and lie below it, while the old name does not. The length test
// keeps a rename of the folder itself from counting.
bool ModelRun::IsMoveIntoPending(const std::wstring& folder) const {
    for (const ChangeRecord& change : PendingChanges())
        if (change.action == CHANGE_ACTION_RENAMED && change.name.size() > folder.size() &&
            IsSameOrBelow(change.name, folder) && !IsSameOrBelow(change.old_name, folder))
            return true;
    return false;
}

// Gives S_FALSE when no row has the name, and leaves the caller's row as it was.
HRESULT ModelRun::RowAt(const std::wstring& name, FileRecord& row) const {
    uint64_t id = 0;
    if (RowByName(name, id) == nullptr) return S_FALSE;
    row = Row(id);
    return S_OK;
}

// A name is present here if it is either a local file or a local folder.
bool ModelRun::ExistsHere(const std::wstring& name) const {
    return m_model.local.count(name) != 0 || m_model.folders.count(name) != 0;
}

// Collects the direct children of the folder, folders first and then files, and sorts them by name
// so the walk visits them in a fixed order. The empty folder name is skipped so the root is never
// listed as its own child.
std::vector<ModelRun::LocalEntry> ModelRun::LocalItemsIn(const std::wstring& folder) const {
    std::vector<LocalEntry> items;
    for (const std::wstring& held : m_model.folders)
        if (!held.empty() && FolderOfRowName(held) == folder) items.push_back({held, true});
    for (const auto& [file, content] : m_model.local)
        if (FolderOfRowName(file) == folder) items.push_back({file, false});
    std::sort(items.begin(), items.end(), [](const LocalEntry& a, const LocalEntry& b) { return a.name < b.name; });
    return items;
}

// Builds the record that a directory search would return for the item. The leaf name is cut to
// MAX_PATH - 1 characters, and the zeroed buffer keeps it terminated. A folder gets only its name
// and the directory attribute. A file also gets the stamp taken from its content as the write
// time, and its byte count in the low size word.
WIN32_FIND_DATAW ModelRun::FoundHere(const LocalEntry& item) const {
    WIN32_FIND_DATAW data = {};
    const std::wstring leaf = LeafOfRowName(item.name);
    wcsncpy(data.cFileName, leaf.c_str(), MAX_PATH - 1);
    if (item.folder) {
        data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        return data;
    }
    const std::string& content = m_model.local.at(item.name);
    data.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    data.ftLastWriteTime = TicksToFileTime(StampOf(content));
    data.nFileSizeLow = static_cast<DWORD>(content.size());
    return data;
}

// Fails for an id that is unknown, trashed or not a folder. Otherwise it appends every untrashed
// item whose parent name equals the folder's name, and it does not clear the list first.
HRESULT ModelRun::Listing(uint64_t folderId, FileInfoList& listing) const {
    const auto folder = m_model.drive.find(folderId);
    if (folder == m_model.drive.end() || folder->second.trashed || !folder->second.folder)
        return API_E_ITEM_NOT_FOUND;
    for (const auto& [id, item] : m_model.drive)
        if (id != folderId && !item.trashed && FolderOfRowName(item.name) == folder->second.name)
            listing.push_back(InfoOf(id, item));
    return S_OK;
}

// Succeeds only if every listed child has a synced row whose name matches the child's path,
// ignoring case. Files must also keep the recorded revision and hash, and folders are checked
// again, recursively. A folder that cannot be listed fails, while an empty folder passes.
bool ModelRun::IsSubtreeAsRecorded(uint64_t folderId, const std::wstring& folderName) const {
    FileInfoList listing;
    if (FAILED(Listing(folderId, listing))) return false;
    for (const FileInfo& entry : listing) {
        const auto row = m_model.rows.find(entry.id);
        if (row == m_model.rows.end() || row->second.status != FILE_STATUS_SYNCED) return false;
        const std::wstring name = folderName + L"\\" + entry.name;
        if (_wcsicmp(row->second.name.c_str(), name.c_str()) != 0) return false;
        if (IsFileType(entry.type.c_str())) {
            if (entry.revision != row->second.revision || entry.hash != row->second.hash) return false;
        } else if (!IsSubtreeAsRecorded(entry.id, name)) {
            return false;
        }
    }
    return true;
}

// A file counts as changed when its row is not synced, or when its write time or size differs from
// the row.
bool ModelRun::IsRowFileChanged(const FileRecord& row, const WIN32_FIND_DATAW& data) {
    const FILETIME stored = TicksToFileTime(row.last_write_time);
    return row.status != FILE_STATUS_SYNCED || ::CompareFileTime(&stored, &data.ftLastWriteTime) != 0 ||
           FindDataSize(data) != row.size;
}

// A folder missing here counts as changed. So does any child with no row, any folder child that is
// unsynced or has changes below it, and any file child that IsRowFileChanged flags.
bool ModelRun::HasLocalChangesBelow(const std::wstring& folder) const {
    if (!m_model.folders.count(folder)) return true;
    for (const LocalEntry& item : LocalItemsIn(folder)) {
        FileRecord row;
        if (RowAt(item.name, row) != S_OK) return true;
        if (item.folder ? row.status != FILE_STATUS_SYNCED || HasLocalChangesBelow(item.name)
                        : IsRowFileChanged(row, FoundHere(item)))
            return true;
    }
    return false;
}

// Local children are planned first. Each one that matches a listed entry removes it from the
// listing, so the second loop sees only remote entries with no local partner. A missing remote
// folder is reported before a missing local one.
HRESULT ModelRun::Walk(const std::wstring& name, uint64_t folderId) {
    FileInfoList listing;
    HRESULT result = Listing(folderId, listing);
    if (FAILED(result)) return result;
    if (!m_model.folders.count(name)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    for (const LocalEntry& item : LocalItemsIn(name)) {
        // Gone since the search began, by an action on an item before it.
        if (!ExistsHere(item.name)) continue;
        result = Execute(PlanWalkItem(WalkItemFactsOf(item, folderId, listing)));
    }
    for (const FileInfo& entry : listing) {
        // The root's name is empty, so its children have no leading separator.
        const std::wstring place = name.empty() ? entry.name : name + L"\\" + entry.name;
        // A remote entry whose name is already used here is refused, not planned. The last
        // argument is true when the local item and the entry differ in kind, one a folder and the
        // other a file.
        if (IsNameTakenHere(place, entry)) {
            ActionPlan refusal;
            const bool entryIsFolder = !IsFileType(entry.type.c_str());
            AddTakenNameRefusal(refusal, Full(place), entryIsFolder,
                                (m_model.folders.count(place) != 0) != entryIsFolder);
            result = Execute(refusal);
            continue;
        }
        result = Execute(PlanLeftoverEntry(LeftoverEntryFactsOf(name, place, entry)));
    }
    return result;
}

// Matches the local item to a listed entry by leaf name and kind, and by the row's file id, which
// is 0 when there is no row. A matched folder needs nothing more. A matched file is compared with
// its row and the entry, with the stored file id set to the entry's id first. For an unmatched
// item only the row status is read, plus a name-only rename check when the planner asks for one.
WalkItemFacts ModelRun::WalkItemFactsOf(const LocalEntry& item, uint64_t folderId, FileInfoList& listing) const {
    WalkItemFacts facts;
    facts.path = Full(item.name);
    facts.isFolder = item.folder;
    facts.local = FoundHere(item);
    facts.folderId = folderId;
    FileRecord row;
    const HRESULT rowFound = RowAt(item.name, row);
    const size_t entry =
        EntryOfLocalItem(listing, facts.local.cFileName, item.folder, rowFound == S_OK ? row.file_id : 0);
    if (entry < listing.size()) {
        facts.listed = true;
        facts.entry = listing[entry];
        listing.erase(listing.begin() + static_cast<std::ptrdiff_t>(entry));
        if (item.folder) return facts;
        CompareFacts compare;
        compare.rowFound = rowFound;
        compare.row = row;
        compare.localWrite = facts.local.ftLastWriteTime;
        compare.localSize = FindDataSize(facts.local);
        compare.entry = facts.entry;
        facts.storedFileId = facts.entry.id;
        facts.change = CompareFileWithEntry(compare, facts.storedRevision, facts.storedFileId);
        return facts;
    }
    facts.status = rowFound == S_OK ? row.status : FILE_STATUS_NONE;
    if (NeedsRenameCheckOfWalkItem(facts)) facts.renamePending = IsRenamePending(0, item.name);
    return facts;
}

bool ModelRun::IsNameTakenHere(const std::wstring& place, const FileInfo& entry) const {
    LocalNameFacts local;
    local.present = ExistsHere(place);
    local.isFolder = m_model.folders.count(place) != 0;
    FileRecord row;
    local.rowFound = RowAt(place, row);
    local.rowId = row.file_id;
    return IsNameTaken(local, entry);
}

// Each lookup is gated by its planner predicate, so the model reads only the facts the planner
// needs. A missing row gives FILE_STATUS_NONE, and the rename check goes by file id alone.
LeftoverEntryFacts ModelRun::LeftoverEntryFactsOf(const std::wstring& folder, const std::wstring& place,
                                                  const FileInfo& entry) const {
    LeftoverEntryFacts facts;
    facts.folderPath = Full(folder);
    facts.entry = entry;
    facts.path = Full(place);
    facts.moving = m_pass.movingIds.count(entry.id) != 0;
    if (NeedsStatusOfLeftover(facts)) {
        const auto row = m_model.rows.find(entry.id);
        facts.status = row != m_model.rows.end() ? row->second.status : FILE_STATUS_NONE;
        // The change table is read only for an item not in sync.
        if (facts.status != FILE_STATUS_SYNCED) facts.renamePending = IsRenamePending(entry.id, L"");
    }
    if (NeedsRowOfLeftover(facts)) facts.rowFound = RowFound(entry.id, facts.row);
    if (NeedsPlaceOfLeftover(facts)) facts.pathExists = ExistsHere(place);
    return facts;
}

// The lookups are nested. The pending rename and local deletion are read only when a rename check
// is needed. The subtree comparison runs only if the planner asks for it, and the parent folder's
// presence is read only when the planner sees the item as moved there.
HRESULT ModelRun::RemoveLeftover(const std::wstring& name, const FileInfo& entry, const FileRecord& row) {
    LeftoverFacts facts;
    facts.path = Full(name);
    facts.entry = entry;
    facts.row = row;
    facts.rowPath = Full(row.name);
    facts.rowPathExists = ExistsHere(row.name);
    if (NeedsRenameCheck(facts)) {
        facts.renamePending = IsRenamePending(entry.id, row.name);
        facts.deletedHere = IsMissingItemDeleted(false, m_current);
        if (NeedsSubtreeCheck(facts)) facts.subtreeAsRecorded = IsSubtreeAsRecorded(entry.id, row.name);
        if (IsMovedThere(facts)) facts.folderPresent = m_model.folders.count(FolderOfRowName(name)) != 0;
    }
    return Execute(PlanRemoteLeftover(facts));
}

// NextDeletionLookup picks each lookup in turn, starting from Decided and stopping once it returns
// Decided. Every step fills one fact before the next step is chosen, and the plan is made from the
// facts gathered.
HRESULT ModelRun::DeleteLocalItemChecked(const SyncAction& action, const std::wstring& name) {
    LocalDeletionFacts facts;
    facts.path = action.path;
    facts.isFolder = action.isFolder;
    facts.folderId = action.targetId;
    facts.local = action.local;
    facts.rowFound = RowAt(name, facts.row);
    for (DeletionStep step = NextDeletionLookup(facts, DeletionStep::Decided); step != DeletionStep::Decided;
         step = NextDeletionLookup(facts, step)) {
        switch (step) {
            case DeletionStep::RenamePending:
                facts.renamePending = IsRenamePending(facts.row.file_id, name);
                break;
            case DeletionStep::DriveState:
                // A false result from MetaOf is reported as the item not being found on the drive.
                facts.metaResult = MetaOf(facts.row.file_id, facts.meta) ? S_OK : API_E_ITEM_NOT_FOUND;
                break;
            case DeletionStep::ChangedHere:
                // A folder has changed if anything below it changed or something is pending a move
                // into it. A file is compared against its row.
                facts.changedHere = action.isFolder ? HasLocalChangesBelow(name) || IsMoveIntoPending(name)
                                                    : IsRowFileChanged(facts.row, action.local);
                break;
            case DeletionStep::Decided:
                break;
        }
    }
    return Execute(PlanLocalDeletion(facts));
}

// The drive metadata is read only when the planner says it needs it, and a failed read becomes the
// not-found result.
HRESULT ModelRun::UploadChangedUnlisted(const SyncAction& action, const std::wstring& name) {
    UnlistedUploadFacts facts;
    facts.path = action.path;
    facts.folderId = action.targetId;
    facts.rowFound = RowAt(name, facts.row);
    if (NeedsDriveStateOfUnlisted(facts))
        facts.metaResult = MetaOf(facts.row.file_id, facts.meta) ? S_OK : API_E_ITEM_NOT_FOUND;
    return Execute(PlanUnlistedUpload(facts));
}

}  // namespace plan_model
