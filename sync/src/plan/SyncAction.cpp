/*
 * Builds the steps of a sync plan and tags each one with the side it acts on. MakeAction sets an
 * action's kind and derives its side from SideOf, and every other field keeps SyncAction's
 * defaults. ActionPlan::Add appends such an action to the plan's steps and returns it, so callers
 * can fill in the details. The other Add helpers do this for common kinds, setting the path, local
 * find data, target id, result or reason as each kind needs.
 */
#include "BrelioSync/SyncAction.h"

// Maps each kind to one of five sides. None covers notes, failures, skips, leave-outs and remember
// steps; Drive covers uploads and remote folder, delete, rename and move steps; Local covers
// downloads and local create, delete and move steps; Row covers the set, mark, record, drop and
// rename-rows steps; Decision covers the settle, follow, resume, checked and walk steps.
ActionSide SideOf(ActionKind kind) {
    switch (kind) {
        case ActionKind::Note:
        case ActionKind::Fail:
        case ActionKind::Skip:
        case ActionKind::LeaveOut:
        case ActionKind::ReportFailed:
        case ActionKind::RememberSyncedName:
        case ActionKind::RememberRenamedAway:
        case ActionKind::RememberReplaced:
            return ActionSide::None;
        case ActionKind::UploadChanged:
        case ActionKind::UploadUnlessRecorded:
        case ActionKind::UploadNew:
        case ActionKind::UploadRevision:
        case ActionKind::UploadByName:
        case ActionKind::CreateRemoteFolder:
        case ActionKind::CreateRemoteFolderAndWalk:
        case ActionKind::CreateRemoteFolderInAndWalk:
        case ActionKind::DeleteRemote:
        case ActionKind::RenameRemote:
        case ActionKind::MoveRemoteByCopy:
        case ActionKind::RemoveRemoteLeftover:
        case ActionKind::DeleteRemoteEntry:
        case ActionKind::KeepDriveFileBeside:
            return ActionSide::Drive;
        case ActionKind::Download:
        case ActionKind::DownloadById:
        case ActionKind::CreateLocalFolder:
        case ActionKind::CreateLocalFolderAndWalk:
        case ActionKind::DeleteLocalFile:
        case ActionKind::DeleteLocalFolder:
        case ActionKind::ResolveBothModified:
        case ActionKind::MoveLocal:
        case ActionKind::MakeSelectedFolder:
            return ActionSide::Local;
        case ActionKind::SetRevision:
        case ActionKind::MarkSynced:
        case ActionKind::RecordRemoteFolder:
        case ActionKind::RecordListedFolder:
        case ActionKind::RecordSelectedFolder:
        case ActionKind::MarkDeleted:
        case ActionKind::DropRowAt:
        case ActionKind::RenameRows:
        case ActionKind::RecordSameContent:
            return ActionSide::Row;
        case ActionKind::SettleMovesOutOf:
        case ActionKind::CopyFolderUp:
        case ActionKind::FollowRemoteMove:
        case ActionKind::SendLocalRename:
        case ActionKind::SettleRenameAgainstRemote:
        case ActionKind::KeepRenamedAgainstDeletion:
        case ActionKind::SettleLocalFolderRemoval:
        case ActionKind::SettleVanishedItem:
        case ActionKind::ResumeMoveByCopy:
        case ActionKind::DeleteLocalChecked:
        case ActionKind::DeleteLocalItemChecked:
        case ActionKind::UploadChangedUnlisted:
        case ActionKind::WalkFolder:
        case ActionKind::SettleFolderReplacedHere:
        case ActionKind::SetTrashedItemAside:
            return ActionSide::Decision;
    }
    // Reached only for a value that matches no listed enumerator, such as an integer cast to
    // ActionKind, which is then treated as None.
    return ActionSide::None;
}

// Because the side is always derived from the kind here, an action built this way cannot carry a
// side that disagrees with its kind.
SyncAction MakeAction(ActionKind kind) {
    SyncAction action;
    action.kind = kind;
    action.side = SideOf(kind);
    return action;
}

SyncAction& ActionPlan::Add(ActionKind kind) {
    steps.push_back(MakeAction(kind));
    return steps.back();
}

// The HRESULT goes into result and the text into reason, so a skip records both why it happened
// and the code behind it.
SyncAction& ActionPlan::AddSkip(const std::wstring& path, bool isFolder, HRESULT reason, const wchar_t* why) {
    SyncAction& skip = Add(ActionKind::Skip);
    skip.path = path;
    skip.isFolder = isFolder;
    skip.result = reason;
    skip.reason = why;
    return skip;
}

// The parent folder's id goes into targetId. SideOf places CreateRemoteFolderInAndWalk on the
// Drive side.
SyncAction& ActionPlan::AddFolderUpAndWalk(const std::wstring& path, const WIN32_FIND_DATAW& local,
                                           uint64_t parentId) {
    SyncAction& create = Add(ActionKind::CreateRemoteFolderInAndWalk);
    create.path = path;
    create.local = local;
    create.targetId = parentId;
    return create;
}

// Adds a single DeleteLocalItemChecked step, which is a Decision-side kind. The folder id is kept
// in targetId, and isFolder records whether the item is a folder.
SyncAction& ActionPlan::AddDeletionChecks(const std::wstring& path, const WIN32_FIND_DATAW& local, bool isFolder,
                                          uint64_t folderId) {
    SyncAction& check = Add(ActionKind::DeleteLocalItemChecked);
    check.path = path;
    check.local = local;
    check.isFolder = isFolder;
    check.targetId = folderId;
    return check;
}

// A Note has side None, and its text is stored in reason.
SyncAction& ActionPlan::AddNote(const std::wstring& path, const wchar_t* line) {
    SyncAction& note = Add(ActionKind::Note);
    note.path = path;
    note.reason = line;
    return note;
}
