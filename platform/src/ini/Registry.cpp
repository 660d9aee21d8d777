#include "ini/Registry.h"

#include <sys/stat.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ini/Document.h"
#include "vcl/FileSystem.h"
#include "vcl/SysUtils.h"

namespace lexora {

using ini::IniDocument;

SharedIniDocument::SharedIniDocument(AnsiString path, AnsiString key, int opened)
    : key_(std::move(key)), document_(std::make_unique<IniDocument>(std::move(path), opened)) {}

SharedIniDocument::SharedIniDocument(AnsiString path, std::unique_ptr<IniDocument> document)
    : path_(std::move(path)), registered_(false), document_(std::move(document)) {}

SharedIniDocument::~SharedIniDocument() = default;

const AnsiString& SharedIniDocument::Path() const {
  return document_ ? document_->Path() : path_;
}

void SharedIniDocument::ReadAfresh() {
  document_ = std::make_unique<IniDocument>(Path());
}

void SharedIniDocument::Refresh() {
  IniDocument& document = Get();
  if (document.Dirty()) return;
  if (document.ReadFailed() || document.ChangedOnDisk()) ReadAfresh();
}

void SharedIniDocument::Save() {
  if (!Get().Dirty()) return;
  // One step for every save of the file: another process's save between the look at the file
  // and the replacement would be replaced, and its writes lost.
  const SaveLock lock(Path());
  // A document that could not be read, or whose file changed since, is never saved as it
  // stands: that would drop the part of the file it missed, or the other program's change.
  if (document_->StaleForSave()) document_ = document_->RereadWithPendingWrites();
  document_->Save();
}

void SharedIniDocument::Restart(bool mayTearAgain) {
  document_ = document_->Restarted(mayTearAgain);
}

std::shared_ptr<SharedIniDocument> SharedIniDocument::TakePendingWrites() {
  path_ = document_->Path();  // for reading the file afresh when next used
  return std::make_shared<SharedIniDocument>(path_, std::move(document_));
}

namespace {

// The name under which the document of the file `followed` (symbolic links followed) is shared:
// the identity of its folder and its file name, so that every spelling of the folder gives the
// same name without resolving its real path. The path itself when the folder cannot be stat'ed.
AnsiString SharingKey(const AnsiString& followed) {
  const AnsiString folder = ExtractFilePath(followed);
  struct stat info;
  if (CurrentFileOps().Stat(folder.empty() ? "." : folder.c_str(), &info) != 0)
    return "path:" + followed;
  return "folder:" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + "/" +
         ExtractFileName(followed);
}

// A file opened for reading unless it is a symbolic link; closed unless taken over.
struct OpenedForReading {
  explicit OpenedForReading(const AnsiString& path) {
    fd = RetryingEintr(
        [&] { return CurrentFileOps().Open(path.c_str(), ini::kReadFlags | O_NOFOLLOW, 0); });
    error = fd < 0 ? errno : 0;
  }
  ~OpenedForReading() {
    if (fd >= 0) CurrentFileOps().Close(fd);
  }
  OpenedForReading(const OpenedForReading&) = delete;
  OpenedForReading& operator=(const OpenedForReading&) = delete;

  bool IsLink() const { return error == ELOOP; }

  int fd = -1;
  int error = 0;
};

// The documents alive, by the name of their file without its folder: two paths can name one
// file only when those names are equal, so a file whose name no document has needs no look at
// its folder (the usual case of a scan of a folder's headers).
class DocumentRegistry {
 public:
  std::shared_ptr<SharedIniDocument> Acquire(const AnsiString& fileName) {
    if (fileName.empty()) return std::make_shared<SharedIniDocument>(fileName, fileName);
    // Opening the file without following a link tells at once whether it is one; a new
    // document then reads through that descriptor.
    OpenedForReading opened(fileName);
    AnsiString linkTarget;
    if (opened.IsLink()) linkTarget = FollowSymlinks(fileName).path;
    const AnsiString& followed = opened.IsLink() ? linkTarget : fileName;
    const AnsiString name = ExtractFileName(followed);
    std::lock_guard lock(mutex_);
    std::optional<AnsiString> key;
    for (const Entry& namesake : documents_) {
      if (namesake.name != name) continue;
      std::shared_ptr<SharedIniDocument> shared = namesake.document.lock();
      if (!shared) continue;
      if (!key) key = SharingKey(followed);
      // Asked afresh each time: a folder removed since may have left its identity to another.
      if (SharingKey(shared->Path()) == *key) {
        shared->Refresh();
        return shared;
      }
    }
    auto created = std::make_shared<SharedIniDocument>(AbsoluteFilePath(followed), name, opened.fd);
    opened.fd = -1;
    documents_.push_back(Entry{name, created});
    return created;
  }

  void Release(std::shared_ptr<SharedIniDocument>& document) {
    std::lock_guard lock(mutex_);
    const AnsiString name = document->Key();
    document.reset();
    std::erase_if(documents_, [&](const Entry& namesake) {
      return namesake.name == name && namesake.document.expired();
    });
  }

 private:
  // A process has few documents alive at a time: a list costs less to look through than a hash
  // table costs to set up for the first file.
  struct Entry {
    AnsiString name;
    std::weak_ptr<SharedIniDocument> document;
  };

  std::mutex mutex_;
  std::vector<Entry> documents_;
};

DocumentRegistry& Registry() {
  static auto* registry = new DocumentRegistry;  // never destroyed: static TIniFiles may outlive
  return *registry;
}

}  // namespace

std::shared_ptr<SharedIniDocument> AcquireIniDocument(const AnsiString& fileName) {
  return Registry().Acquire(fileName);
}

void ReleaseIniDocument(std::shared_ptr<SharedIniDocument>& document) {
  Registry().Release(document);
}

}  // namespace lexora
