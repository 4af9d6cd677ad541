// The model's actions: what each action kind does to the three sides.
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

using namespace brelio::test;

namespace plan_model {

// m_pending starts with the given records and loses each one that ActOnRecord carries out; the
// model and remote change list are worked on in place.
ModelRun::ModelRun(Model& model, ChangeInfoList& remoteChanges, const ChangeRecordList& records)
    : m_model(model), m_remoteChanges(remoteChanges), m_pending(records) {}

// Runs the steps in order and appends each kind to m_trace; returns the last step's result, S_OK
// for an empty plan.
HRESULT ModelRun::Execute(const ActionPlan& plan) {
    // Set before any step runs, so a plan that leaves its remote change does so even when a later
    // step fails.
    if (plan.leavesRemoteChange) m_remoteChangeLeft = true;
    HRESULT result = S_OK;
    for (const SyncAction& action : plan.steps) {
        m_trace += KindName(action.kind);
        m_trace += " ";
        result = CarryOut(action);
        // A missing path is waived unless the step's wait outcome is Failure; such a step is
        // skipped before the failure checks and never takes its remote change.
        if (result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) && action.wait != WaitOutcome::Failure) {
            if (action.wait == WaitOutcome::LeavesRemoteChange) m_remoteChangeLeft = true;
            result = S_OK;
            continue;
        }
        // S_FALSE counts as success under SUCCEEDED, so ActOnRecord still strikes off a record
        // whose plan was left out.
        if (FAILED(result) && action.failure == FailureOutcome::LeavesOut) return S_FALSE;
        if (FAILED(result)) return result;
        // Only a step that succeeded removes the remote change it took.
        if (action.takesRemoteChange) RemoveRemoteChange(m_remoteChanges, action.remoteChange);
    }
    return result;
}

// Gathers the local facts for one change record from the model, plans and executes them, and
// clears matched when a step left the remote change in place.
HRESULT ModelRun::ActOnRecord(uint32_t code, const ChangeRecord& record, ChangeInfo*& matched) {
    LocalChangeFacts facts;
    facts.root = kRoot;
    facts.code = code;
    facts.record = record;
    facts.matched = matched;
    facts.fullPath = Full(record.name);
    facts.oldFullPath = record.old_name.empty() ? std::wstring() : Full(record.old_name);
    // A folder record is looked for among folders, any other record among local files.
    facts.exists = (record.is_folder ? m_model.folders.count(record.name) : m_model.local.count(record.name)) != 0;
    // matched is dereferenced here, so a both-modified record whose file exists needs a matched
    // change.
    if (code == CHANGE_MODIFIED_BOTH && facts.exists) {
        facts.matchedRowFound = m_model.rows.count(matched->file.id) ? S_OK : S_FALSE;
        if (facts.matchedRowFound == S_OK) facts.matchedRow = Row(matched->file.id);
    }
    // The first rename of this pass with the record's file id gives the place the removed item
    // went to, and whether a file stands there now.
    if (code == CHANGE_REMOVED_LOCAL)
        for (const auto& [path, id] : m_pass.renames)
            if (id == record.file_id) {
                facts.renamedAwayPath = path;
                facts.renamedAwayExists = m_model.local.count(NameOf(path)) != 0;
                break;
            }
    // The status comes from the row, or FILE_STATUS_NONE with no row; renamedAwayHereId is set
    // when another item was renamed away from this very path in the pass.
    if (code == CHANGE_RENAMED_LOCAL && facts.exists) {
        facts.statusRead = true;
        facts.status =
            m_model.rows.count(record.file_id) ? m_model.rows[record.file_id].status : FILE_STATUS_NONE;
        const auto away = m_pass.renames.find(facts.fullPath);
        if (away != m_pass.renames.end()) facts.renamedAwayHereId = away->second;
    }
    // Cleared so only this record's plan can set it; m_current points at the record only while its
    // plan runs.
    m_remoteChangeLeft = false;
    m_current = &record;
    const HRESULT result = Execute(PlanLocalChange(facts));
    m_current = nullptr;
    if (m_remoteChangeLeft) matched = nullptr;
    // Carried out, the record is struck off the change table.
    if (SUCCEEDED(result))
        std::erase_if(m_pending, [&](const ChangeRecord& change) {
            return !change.row_ids.empty() && std::find(record.row_ids.begin(), record.row_ids.end(),
                                                         change.row_ids.front()) != record.row_ids.end();
        });
    return result;
}

// rows.at throws for an unknown id, so callers check first; size and last write time come from the
// hash text, so two rows with the same hash read alike.
FileRecord ModelRun::Row(uint64_t id) const {
    const RowItem& item = m_model.rows.at(id);
    FileRecord row;
    row.file_id = id;
    row.name = item.name;
    row.hash = item.hash;
    row.revision = item.revision;
    row.status = item.status;
    row.is_folder = item.folder;
    row.size = item.hash.size();
    row.last_write_time = StampOf(item.hash);
    return row;
}

// Scans every row and returns the first whose name matches, setting id; id is left as it was when
// none does.
const RowItem* ModelRun::RowByName(const std::wstring& name, uint64_t& id) const {
    for (const auto& [rowId, row] : m_model.rows)
        if (row.name == name) {
            id = rowId;
            return &row;
        }
    return nullptr;
}

HRESULT ModelRun::RowFound(uint64_t id, FileRecord& row) const {
    if (!m_model.rows.count(id)) return S_FALSE;
    row = Row(id);
    return S_OK;
}

// False for an id the drive never had; a trashed item reads as changeType "deleted".
bool ModelRun::MetaOf(uint64_t id, ChangeInfo& meta) const {
    const auto found = m_model.drive.find(id);
    if (found == m_model.drive.end()) return false;
    meta.changeType = found->second.trashed ? "deleted" : "updated";
    meta.file = InfoOf(id, found->second);
    return true;
}

// Content counts as lost only when it differs from what the row agreed; with no row the agreed
// text is empty, so any non-empty content counts.
void ModelRun::Destroy(const std::string& content, const std::string& agreed) {
    if (content != agreed) m_destroyed.push_back(content);
}

// Removes another id's row of the same name first, so a name maps to one row; the row at id is
// then overwritten as synced.
void ModelRun::PutRow(uint64_t id, const std::wstring& name, const std::string& hash, uint64_t revision,
                      bool folder) {
    // A row is held under its id or its name: the insert takes either.
    uint64_t other = 0;
    if (RowByName(name, other) != nullptr && other != id) m_model.rows.erase(other);
    m_model.rows[id] = RowItem{name, hash, revision, FILE_STATUS_SYNCED, folder};
}

// Every row whose name IsWithin from is rebased onto to, the row at from included if IsWithin
// counts it.
void ModelRun::RenameRows(const std::wstring& from, const std::wstring& to) {
    for (auto& [id, row] : m_model.rows)
        if (IsWithin(row.name, from)) row.name = Rebased(row.name, from, to);
}

// folder is taken by value because callers pass the name held in a row that this erase can remove.
void ModelRun::DropRowsWithin(std::wstring folder) {
    std::erase_if(m_model.rows, [&](const auto& entry) { return IsWithin(entry.second.name, folder); });
}

// Trashed items don't count, so a name freed by the trash can be taken again.
bool ModelRun::LiveAt(const std::wstring& name) const {
    for (const auto& [id, item] : m_model.drive)
        if (!item.trashed && item.name == name) return true;
    return false;
}

// Every untrashed drive item whose name IsWithin the folder's, the folder itself left out; empty
// for an unknown folder id.
std::vector<uint64_t> ModelRun::DriveChildren(uint64_t folderId) const {
    std::vector<uint64_t> children;
    const auto folder = m_model.drive.find(folderId);
    if (folder == m_model.drive.end()) return children;
    for (const auto& [id, item] : m_model.drive)
        if (id != folderId && !item.trashed && IsWithin(item.name, folder->second.name)) children.push_back(id);
    return children;
}

// The parent must exist as a local folder; the new item takes the next id and revision and gets
// its row at once.
HRESULT ModelRun::NewDriveFolder(const std::wstring& name, uint64_t& id) {
    if (!m_model.folders.count(FolderOfRowName(name))) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    if (LiveAt(name)) return API_E_NAME_EXISTS;
    id = m_model.nextId++;
    m_model.drive[id] = DriveItem{name, "", m_model.nextRevision++, false, true};
    PutRow(id, name, "", m_model.drive[id].revision, true);
    return S_OK;
}

// Children are trashed first, each against its own row's hash so lost content is counted; a
// missing or already trashed folder is left alone.
void ModelRun::TrashFolder(uint64_t id) {
    const auto folder = m_model.drive.find(id);
    if (folder == m_model.drive.end() || folder->second.trashed) return;
    for (const uint64_t child : DriveChildren(id)) {
        const auto row = m_model.rows.find(child);
        Trash(child, row != m_model.rows.end() ? row->second.hash : std::string());
    }
    folder->second.trashed = true;
}

// A file at the name fails with E_FAIL, a missing parent with path not found.
HRESULT ModelRun::MakeLocalFolder(const FileInfo& remote, const std::wstring& name) {
    if (m_model.local.count(name)) return E_FAIL;
    if (!m_model.folders.count(FolderOfRowName(name))) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    m_model.folders.insert(name);
    PutRow(remote.id, name, "", remote.revision, true);
    return S_OK;
}

// The content is checked against the row's hash before the file and its row go.
HRESULT ModelRun::RecycleFile(const std::wstring& name) {
    if (!m_model.local.count(name)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    FileRecord row;
    Destroy(m_model.local[name], RowAt(name, row) == S_OK ? row.hash : std::string());
    m_model.local.erase(name);
    DropRowsAt(name, false);
    return S_OK;
}

HRESULT ModelRun::RecycleFolder(const std::wstring& name) {
    if (!m_model.folders.count(name)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    // Iterates over a copy of the files because erasing from the map being walked would break the
    // loop.
    for (const auto& [file, content] : std::map<std::wstring, std::string>(m_model.local)) {
        if (!IsWithin(file, name)) continue;
        FileRecord row;
        Destroy(content, RowAt(file, row) == S_OK ? row.hash : std::string());
        m_model.local.erase(file);
    }
    std::erase_if(m_model.folders, [&](const std::wstring& folder) { return IsWithin(folder, name); });
    DropRowsAt(name, true);
    return S_OK;
}

// A folder drops every row within it, a file only the row at its name.
void ModelRun::DropRowsAt(const std::wstring& name, bool isFolder) {
    if (isFolder) {
        DropRowsWithin(name);
        return;
    }
    uint64_t id = 0;
    if (RowByName(name, id) != nullptr) m_model.rows.erase(id);
}

// Always S_OK; the row is found before TrashFolder, which leaves rows alone, so the folder's name
// is still readable for the drop.
HRESULT ModelRun::TrashEntry(uint64_t id, bool isFolder) {
    const auto row = m_model.rows.find(id);
    if (isFolder) {
        TrashFolder(id);
        if (row != m_model.rows.end()) DropRowsWithin(row->second.name);
    } else {
        Trash(id);
    }
    m_model.rows.erase(id);
    return S_OK;
}

// Copies a folder's move up: a new drive folder at name, drive edits of the old folder's items
// pulled in first, then each file directly in name uploaded anew and the old folder trashed.
HRESULT ModelRun::CopyFolderUp(const std::wstring& name, uint64_t oldId) {
    if (!m_model.folders.count(name)) return E_FAIL;
    uint64_t folderId = 0;
    const HRESULT made = NewDriveFolder(name, folderId);
    if (FAILED(made)) return made;
    const auto old = m_model.drive.find(oldId);
    if (old != m_model.drive.end() && !old->second.trashed) {
        for (const uint64_t child : DriveChildren(oldId)) {
            const DriveItem item = m_model.drive[child];
            const std::wstring place = Rebased(item.name, old->second.name, name);
            const auto row = m_model.rows.find(child);
            // Only items with no row or with drive content unlike the row's hash come down; the
            // others go up from the local copy.
            const bool changedThere = row == m_model.rows.end() || row->second.hash != item.content;
            if (!changedThere) continue;
            // If the local file also drifted from its row, its content is kept beside it: local
            // "new\a.txt" "h3", row "h1", drive "h2" gives "new\a.txt (conflict)" with "h3" and
            // "new\a.txt" with "h2".
            if (m_model.local.count(place) && row != m_model.rows.end() &&
                m_model.local[place] != row->second.hash) {
                m_model.local[place + L" (conflict)"] = m_model.local[place];
            }
            m_model.local[place] = item.content;
            m_model.rows.erase(child);
        }
    }
    // Only files whose folder is exactly name are uploaded, each losing its old row first; the
    // listing is a snapshot of the files.
    for (const auto& [file, content] : std::map<std::wstring, std::string>(m_model.local)) {
        if (FolderOfRowName(file) != name) continue;
        uint64_t id = 0;
        if (RowByName(file, id) != nullptr) m_model.rows.erase(id);
        const HRESULT uploaded = UploadNewItem(file);
        if (FAILED(uploaded)) return uploaded;
    }
    // TrashFolder does nothing if the old folder is already trashed; its row goes either way.
    if (old != m_model.drive.end()) {
        TrashFolder(oldId);
        m_model.rows.erase(oldId);
    }
    return S_OK;
}

// Under a known drive folder the item goes at that folder's name plus its leaf, so target "new"
// and name "x\a.txt" give "new\a.txt"; an unknown target keeps the name and needs the local
// parent.
HRESULT ModelRun::NewDriveItem(uint64_t targetId, const std::wstring& name, bool folder, uint64_t& id) {
    std::wstring place = name;
    const auto parent = m_model.drive.find(targetId);
    if (parent != m_model.drive.end()) {
        if (parent->second.trashed || !parent->second.folder) return API_E_ITEM_NOT_FOUND;
        place = parent->second.name + L"\\" + LeafOfRowName(name);
    }
    if (LiveAt(place)) return API_E_NAME_EXISTS;
    if (parent == m_model.drive.end() && !m_model.folders.count(FolderOfRowName(name)))
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    id = m_model.nextId++;
    // A folder holds empty content; a file takes the local content at name.
    m_model.drive[id] = DriveItem{place, folder ? "" : m_model.local[name], m_model.nextRevision++, false, folder};
    return S_OK;
}

// Insert puts a row under the new id; ByName only moves an existing row at the name onto the new
// id and puts no row otherwise.
HRESULT ModelRun::UploadInto(uint64_t targetId, const std::wstring& name, RowTakes takes) {
    if (!m_model.local.count(name)) return E_FAIL;
    uint64_t id = 0;
    const HRESULT made = NewDriveItem(targetId, name, false, id);
    if (FAILED(made)) return made;
    const DriveItem& item = m_model.drive[id];
    if (takes == RowTakes::Insert) {
        PutRow(id, name, item.content, item.revision);
        return S_OK;
    }
    uint64_t old = 0;
    if (RowByName(name, old) != nullptr) {
        m_model.rows.erase(old);
        m_model.rows[id] = RowItem{name, item.content, item.revision, FILE_STATUS_SYNCED};
    }
    return S_OK;
}

// The id of the parent folder's row if that row is a folder, otherwise kUnmodelledFolder, which
// NewDriveItem handles through its local-parent check.
uint64_t ModelRun::ParentIdOf(const std::wstring& name) const {
    FileRecord row;
    if (RowAt(FolderOfRowName(name), row) == S_OK && row.is_folder) return row.file_id;
    return kUnmodelledFolder;
}

// Fails when the drive revision moved past the one the caller read; the row is rewritten only if
// it exists.
HRESULT ModelRun::UploadRevision(uint64_t fileId, const std::wstring& name, uint64_t revision) {
    if (!m_model.local.count(name)) return E_FAIL;
    const auto item = m_model.drive.find(fileId);
    if (item == m_model.drive.end() || item->second.trashed || item->second.folder) return API_E_ITEM_NOT_FOUND;
    if (item->second.revision != revision) return E_FAIL;
    const auto row = m_model.rows.find(fileId);
    Destroy(item->second.content, row != m_model.rows.end() ? row->second.hash : std::string());
    item->second.content = m_model.local[name];
    item->second.revision = m_model.nextRevision++;
    if (row != m_model.rows.end()) PutRow(fileId, name, item->second.content, item->second.revision);
    return S_OK;
}

// Finds the row by id, then by name; with neither, the file goes up as new if its folder exists.
HRESULT ModelRun::UploadChanged(uint64_t fileId, const std::wstring& name) {
    if (!m_model.local.count(name)) return E_FAIL;
    uint64_t id = fileId;
    if (id == 0 || !m_model.rows.count(id)) {
        id = 0;
        if (RowByName(name, id) == nullptr) {
            if (!m_model.folders.count(FolderOfRowName(name))) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
            return UploadNewItem(name);
        }
    }
    RowItem& row = m_model.rows[id];
    const std::string& content = m_model.local[name];
    // In sync already with the file as it is.
    if (row.status == FILE_STATUS_SYNCED && row.hash == content && row.name == name) return S_OK;
    DriveItem& item = m_model.drive[id];
    if (item.trashed) return API_E_ITEM_NOT_FOUND;
    // A drive revision unlike the row's means the drive changed meanwhile, so the upload fails
    // rather than overwrite it.
    if (item.revision != row.revision) return E_FAIL;
    Destroy(item.content, row.hash);
    item.content = content;
    item.revision = m_model.nextRevision++;
    row = RowItem{name, content, item.revision, FILE_STATUS_SYNCED};
    return S_OK;
}

// Overwritten local content is checked against the row's hash, then the drive content and a fresh
// row replace it.
HRESULT ModelRun::Download(const FileInfo& remote, const std::wstring& name) {
    const auto item = m_model.drive.find(remote.id);
    if (item == m_model.drive.end() || item->second.trashed) return API_E_ITEM_NOT_FOUND;
    if (m_model.local.count(name)) {
        const auto row = m_model.rows.find(remote.id);
        Destroy(m_model.local[name], row != m_model.rows.end() ? row->second.hash : std::string());
    }
    m_model.local[name] = item->second.content;
    PutRow(remote.id, name, item->second.content, item->second.revision);
    return S_OK;
}

// Always S_OK; a missing or already trashed item is left alone.
HRESULT ModelRun::Trash(uint64_t id) {
    const auto row = m_model.rows.find(id);
    return Trash(id, row != m_model.rows.end() ? row->second.hash : std::string());
}

HRESULT ModelRun::Trash(uint64_t id, const std::string& agreed) {
    const auto item = m_model.drive.find(id);
    if (item != m_model.drive.end() && !item->second.trashed) {
        Destroy(item->second.content, agreed);
        item->second.trashed = true;
    }
    return S_OK;
}

// The action's path is turned into a name, empty for an empty path, and the kind picks the model
// operation.
HRESULT ModelRun::CarryOut(const SyncAction& action) {
    const std::wstring name = action.path.empty() ? std::wstring() : NameOf(action.path);
    switch (action.kind) {
        case ActionKind::Note:
            return S_OK;
        case ActionKind::Fail:
            return action.result;
        case ActionKind::Skip:
            return action.result;
        case ActionKind::RememberSyncedName:
            m_pass.syncedNames.emplace(action.fileId, action.name);
            return S_OK;
        case ActionKind::RememberRenamedAway:
            m_pass.renames[action.path] = action.fileId;
            return S_OK;
        case ActionKind::RememberReplaced:
            m_pass.replacedIds.insert(action.fileId);
            return S_OK;
        case ActionKind::UploadChanged:
        case ActionKind::UploadUnlessRecorded:
            return UploadChanged(action.fileId, name);
        case ActionKind::UploadNew:
            return UploadInto(action.targetId, name);
        case ActionKind::UploadByName:
            return UploadInto(action.targetId, name, RowTakes::ByName);
        case ActionKind::UploadRevision:
            return UploadRevision(action.fileId, name, action.revision);
        case ActionKind::UploadChangedUnlisted:
            return UploadChangedUnlisted(action, name);
        case ActionKind::Download:
        case ActionKind::ResolveBothModified: {
            // Same content on both sides just records the row; otherwise local "x" against drive
            // "y" leaves "a.txt (conflict)" with "x" uploaded into the parent and "a.txt" with
            // "y".
            if (action.kind == ActionKind::ResolveBothModified && m_model.local.count(name)) {
                const auto item = m_model.drive.find(action.remote.id);
                if (item != m_model.drive.end() && item->second.content == m_model.local[name]) {
                    PutRow(action.remote.id, name, item->second.content, item->second.revision);
                    return S_OK;
                }
                // The local content lives on as a conflict copy, which
                // goes up as a new item.
                const std::wstring copy = name + L" (conflict)";
                m_model.local[copy] = m_model.local[name];
                m_model.local.erase(name);
                const HRESULT hr = Download(action.remote, name);
                if (FAILED(hr)) return hr;
                return UploadInto(ParentIdOf(copy), copy);
            }
            return Download(action.remote, name);
        }
        // The remote facts are read from the drive by id before downloading.
        case ActionKind::DownloadById: {
            ChangeInfo meta;
            if (!MetaOf(action.fileId, meta)) return API_E_ITEM_NOT_FOUND;
            return Download(meta.file, name);
        }
        case ActionKind::MoveLocal: {
            if (!m_model.rows.count(action.fileId)) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
            RowItem& row = m_model.rows[action.fileId];
            // A folder's move rebases every folder, file and row within it; a file moves its
            // content only if it exists locally, and the row is updated either way.
            if (row.folder) {
                if (!m_model.folders.count(row.name)) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
                if (m_model.folders.count(name) && name != row.name) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
                const std::wstring from = row.name;
                std::set<std::wstring> folders;
                for (const std::wstring& folder : m_model.folders)
                    folders.insert(IsWithin(folder, from) ? Rebased(folder, from, name) : folder);
                m_model.folders = folders;
                std::map<std::wstring, std::string> files;
                for (const auto& [file, content] : m_model.local)
                    files[IsWithin(file, from) ? Rebased(file, from, name) : file] = content;
                m_model.local = files;
                RenameRows(from, name);
            } else if (m_model.local.count(row.name)) {
                if (m_model.local.count(name) && name != row.name) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
                const std::string content = m_model.local[row.name];
                m_model.local.erase(row.name);
                m_model.local[name] = content;
            }
            row.name = name;
            row.hash = action.hash;
            row.revision = action.revision;
            return S_OK;
        }
        case ActionKind::SetRevision:
            if (m_model.rows.count(action.remote.id)) m_model.rows[action.remote.id].revision = action.remote.revision;
            return S_OK;
        case ActionKind::MarkSynced:
            if (m_model.rows.count(action.fileId)) m_model.rows[action.fileId].status = FILE_STATUS_SYNCED;
            return S_OK;
        case ActionKind::RecordRemoteFolder:
            PutRow(action.remote.id, name, "", action.remote.revision, true);
            return S_OK;
        case ActionKind::MarkDeleted:
            if (action.isFolder && m_model.rows.count(action.fileId))
                DropRowsWithin(m_model.rows[action.fileId].name);
            m_model.rows.erase(action.fileId);
            return S_OK;
        case ActionKind::DeleteRemote:
            return TrashEntry(action.fileId, action.isFolder);
        case ActionKind::RenameRemote: {
            // Every drive item within the old name moves with it, the item itself included; rows
            // within a folder follow.
            DriveItem& item = m_model.drive[action.fileId];
            if (item.trashed) return API_E_ITEM_NOT_FOUND;
            const std::wstring from = item.name;
            // A folder's items go with it.
            for (auto& [id, held] : m_model.drive)
                if (IsWithin(held.name, from)) held.name = Rebased(held.name, from, action.name);
            if (item.folder) RenameRows(action.oldName, action.name);
            if (m_model.rows.count(action.fileId))
                m_model.rows[action.fileId] =
                    RowItem{action.name, item.content, item.revision, FILE_STATUS_SYNCED, item.folder};
            return S_OK;
        }
        // A file goes up as a new item; the old one is trashed only if its drive content still
        // equals the row's hash, read before the row is erased.
        case ActionKind::MoveRemoteByCopy: {
            if (action.isFolder) return CopyFolderUp(name, action.fileId);
            if (!m_model.local.count(name)) return E_FAIL;
            const auto old = m_model.rows.find(action.fileId);
            const std::string agreed = old != m_model.rows.end() ? old->second.hash : std::string();
            const HRESULT uploaded = UploadNewItem(name);
            if (FAILED(uploaded)) return uploaded;
            m_model.rows.erase(action.fileId);
            // The old item stays when the drive changed it meanwhile.
            const auto item = m_model.drive.find(action.fileId);
            if (item != m_model.drive.end() && !item->second.trashed && item->second.content == agreed)
                Trash(action.fileId, agreed);
            return S_OK;
        }
        case ActionKind::FollowRemoteMove: {
            FollowMoveFacts facts;
            facts.remote = action.remote;
            facts.path = action.path;
            facts.row = action.row;
            const auto here = m_model.local.find(action.row.name);
            // No local file at the row's name counts as unchanged here.
            facts.changedHere = here == m_model.local.end() ? false : here->second != action.row.hash;
            facts.samePlace = action.row.name == name;
            facts.folderPresent = m_model.folders.count(FolderOfRowName(name)) != 0;
            return Execute(PlanFollowRemoteMove(facts));
        }
        case ActionKind::SendLocalRename: {
            SendRenameFacts facts;
            GatherItemState(action, facts);
            facts.changedHere = !action.record.is_folder && facts.rowFound == S_OK && m_model.local.count(name) &&
                                m_model.local[name] != facts.row.hash;
            facts.sameFolder = FolderOfRowName(action.record.name) ==
                               FolderOfRowName(RemotePathToRowName(facts.meta.file.path));
            return Execute(PlanSendLocalRename(facts));
        }
        case ActionKind::SettleRenameAgainstRemote: {
            RenameAgainstRemoteFacts facts;
            facts.root = kRoot;
            facts.record = action.record;
            facts.fullPath = action.path;
            facts.change = *action.remoteChange;
            facts.rowFound = RowFound(action.record.file_id, facts.row);
            const auto synced = m_pass.syncedNames.find(action.record.file_id);
            // The name remembered as synced this pass wins over the record's old name.
            facts.syncedName = synced != m_pass.syncedNames.end() ? synced->second : action.record.old_name;
            facts.sameFolder = FolderOfRowName(facts.syncedName) ==
                               FolderOfRowName(RemotePathToRowName(facts.change.file.path));
            return Execute(PlanRenameAgainstRemote(facts));
        }
        case ActionKind::KeepRenamedAgainstDeletion: {
            RenamedAgainstDeletionFacts facts;
            facts.record = action.record;
            facts.fullPath = action.path;
            // The parent is taken as found with id 1; the last updated remote change of another id
            // and the same kind at the record's name is the one standing.
            facts.parentFound = S_OK;
            facts.parentId = 1;
            facts.found = action.record.is_folder && m_model.folders.count(name) != 0;
            for (ChangeInfo& change : m_remoteChanges)
                if (change.changeType == "updated" && change.file.id != action.record.file_id &&
                    IsFileType(change.file.type.c_str()) != action.record.is_folder &&
                    RemotePathToRowName(change.file.path) == action.record.name)
                    facts.standing = &change;
            return Execute(PlanRenamedAgainstDeletion(facts));
        }
        case ActionKind::SettleLocalFolderRemoval: {
            FolderRemovalFacts facts;
            GatherItemState(action, facts);
            return Execute(PlanLocalFolderRemoval(facts));
        }
        case ActionKind::CreateRemoteFolderInAndWalk: {
            // An unknown parent fails as a missing path; a taken name walks the folder whose row
            // has the name.
            if (action.targetId == kUnknownParentId) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
            uint64_t folderId = 0;
            HRESULT made = NewDriveItem(action.targetId, name, true, folderId);
            if (SUCCEEDED(made)) PutRow(folderId, name, "", m_model.drive[folderId].revision, true);
            if (made == API_E_NAME_EXISTS) {
                // As the engine takes it: the row at the name.
                if (RowByName(name, folderId) == nullptr) return E_FAIL;
            } else if (FAILED(made)) {
                return made;
            }
            return Walk(name, folderId);
        }
        case ActionKind::CreateLocalFolder:
            return MakeLocalFolder(action.remote, name);
        case ActionKind::CreateLocalFolderAndWalk: {
            const HRESULT made = MakeLocalFolder(action.remote, name);
            if (FAILED(made)) return made;
            return Walk(name, action.remote.id);
        }
        case ActionKind::RecordListedFolder:
            PutRow(action.remote.id, name, "", action.remote.revision, true);
            return S_OK;
        case ActionKind::DeleteLocalItemChecked:
            return DeleteLocalItemChecked(action, name);
        case ActionKind::DeleteLocalFile:
            return RecycleFile(name);
        case ActionKind::DeleteLocalFolder:
            return RecycleFolder(name);
        case ActionKind::DeleteRemoteEntry:
            // The kind comes from the remote type: anything IsFileType rejects is trashed as a
            // folder.
            return TrashEntry(action.remote.id, !IsFileType(action.remote.type.c_str()));
        case ActionKind::DropRowAt:
            DropRowsAt(name, action.isFolder);
            return S_OK;
        case ActionKind::ReportFailed:
            return S_OK;
        case ActionKind::RenameRows: {
            // Without the row nothing is renamed; otherwise rows move from the old name and the
            // row takes the action's hash and revision.
            if (!m_model.rows.count(action.row.file_id)) return S_OK;
            RenameRows(NameOf(action.oldName), name);
            RowItem& row = m_model.rows[action.row.file_id];
            row.hash = action.row.hash;
            row.revision = action.row.revision;
            return S_OK;
        }
        case ActionKind::WalkFolder:
            return Walk(name, action.targetId);
        case ActionKind::RemoveRemoteLeftover:
            return RemoveLeftover(name, action.remote, action.row);
        // No item of this model moves out of a folder on the drive.
        case ActionKind::SettleMovesOutOf:
            return S_OK;
        case ActionKind::SettleVanishedItem: {
            VanishedItemFacts facts;
            facts.record = action.record;
            facts.rowFound = RowFound(action.record.file_id, facts.row);
            // The last remote change with the record's id is used; the place is checked only when
            // a row was found.
            for (ChangeInfo& change : m_remoteChanges)
                if (change.file.id == action.record.file_id) facts.remoteChange = &change;
            facts.placePath = Full(facts.row.name);
            facts.placeExists = facts.rowFound == S_OK && (m_model.local.count(facts.row.name) != 0 ||
                                                           m_model.folders.count(facts.row.name) != 0);
            return Execute(PlanVanishedItem(facts));
        }
        case ActionKind::ResumeMoveByCopy: {
            ResumeMoveFacts facts;
            facts.record = action.record;
            facts.fullPath = action.path;
            uint64_t id = 0;
            // The row is found by the new name, the drive facts by the record's id.
            facts.rowFound = RowByName(name, id) != nullptr ? S_OK : S_FALSE;
            if (facts.rowFound == S_OK) facts.row = Row(id);
            facts.metaResult = MetaOf(action.record.file_id, facts.meta) ? S_OK : API_E_ITEM_NOT_FOUND;
            return Execute(PlanResumeMoveByCopy(facts));
        }
        // No folder is made here in this model but in a walk.
        case ActionKind::CreateRemoteFolder:
        case ActionKind::CreateRemoteFolderAndWalk:
        // The remote phase's actions are not in this model.
        case ActionKind::DeleteLocalChecked:
        // Nor the copy of a folder moved here, which the drive cannot move.
        case ActionKind::CopyFolderUp:
        case ActionKind::RecordSameContent:
        // Nor a name that changes its kind.
        case ActionKind::KeepDriveFileBeside:
        case ActionKind::SettleFolderReplacedHere:
        case ActionKind::SetTrashedItemAside:
        // Nor a selective sync's.
        case ActionKind::LeaveOut:
        case ActionKind::MakeSelectedFolder:
        case ActionKind::RecordSelectedFolder:
            // The kind's name is kept in m_unmodelled and E_NOTIMPL ends the plan.
            m_unmodelled = KindName(action.kind);
            return E_NOTIMPL;
    }
    // Reached only for a kind no case handles.
    return E_UNEXPECTED;
}

}  // namespace plan_model
