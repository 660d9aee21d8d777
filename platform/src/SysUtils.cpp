#include "vcl/SysUtils.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "kit/Bytes.h"
#include "vcl/FileSystem.h"

namespace lexora::kit {

uint64_t gFoldedHashSeed = 0;

namespace {

// Runs before the static objects of the library are made (they are made at the default
// priority), so that no hash is taken under another seed. std::random_device may find no source
// of randomness; then where the system placed the library and the stack this run stands for it.
[[gnu::constructor(101)]] void DrawFoldedHashSeed() {
  uint64_t seed = 0;
  try {
    std::random_device device;
    seed = uint64_t{device()} << 32 ^ device();
  } catch (...) {
    int onTheStack = 0;
    seed = reinterpret_cast<uintptr_t>(&onTheStack) ^ reinterpret_cast<uintptr_t>(&gFoldedHashSeed)
                                                          << 17;
  }
  gFoldedHashSeed = Mix(seed);
}

}  // namespace

}  // namespace lexora::kit

uint64_t TextHash(std::string_view text) {
  return lexora::kit::FoldedHash(text);
}

AnsiString ExtractFilePath(const AnsiString& fileName) {
  // The delimiter stays with the folder, so folder and name join again without adding one:
  // "/a/b.lng" splits into "/a/" and "b.lng".
  const size_t slash = fileName.rfind(PathDelim);
  return slash == AnsiString::npos ? AnsiString() : fileName.substr(0, slash + 1);
}

AnsiString ExtractFileName(const AnsiString& fileName) {
  const size_t slash = fileName.rfind(PathDelim);
  return slash == AnsiString::npos ? fileName : fileName.substr(slash + 1);
}

AnsiString ExecutablePath() {
  static constexpr const char* kSelf = "/proc/self/exe";
  AnsiString path;
  if (lexora::CurrentFileOps().ReadLink(kSelf, path) != 0) lexora::ThrowInOutError(kSelf, errno);
  return path;
}

AnsiString UpperCase(std::string_view text) {
  AnsiString upper(text);
  for (char& c : upper) c = UpCase(c);
  return upper;
}

// ---------------------------------------------------------------------------------------------
// Wildcards

namespace {

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A "?" stands for one byte, so a character of several bytes in UTF-8 needs as many of them.
bool SameByte(char maskByte, char nameByte) {
  return maskByte == '?' || AsciiLower(maskByte) == AsciiLower(nameByte);
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// Whether `name` ends in `tail` without regard to ASCII letter case.
bool EndsInFolded(std::string_view name, std::string_view tail) {
  return name.size() >= tail.size() && SameText(name.substr(name.size() - tail.size()), tail);
}

}  // namespace

bool MatchesMask(const AnsiString& name, const AnsiString& mask) {
  // The usual mask, "*.lng": a run of any bytes and a tail without wildcards.
  if (mask.starts_with('*') && !HasWildcard(std::string_view(mask).substr(1)))
    return EndsInFolded(name, std::string_view(mask).substr(1));
  // "*.*" has to be caught here, as the loop below would demand a dot and refuse a name such as
  // "README".
  if (mask == "*.*") return true;
  // Greedy matching that backs up to the last "*" on a mismatch: linear in practice.
  size_t n = 0, m = 0;
  size_t starMask = AnsiString::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && SameByte(mask[m], name[n])) {
      ++m;
      ++n;
    } else if (starMask != AnsiString::npos) {
      // Let the last "*" take one more byte and retry behind it. For "a*bc" on "abbc" the "b" at 1
      // fits but the next byte does not, so matching resumes at 2 and succeeds.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// ---------------------------------------------------------------------------------------------
// Folder search

namespace {

// faArchive is left out, so regular files pass whatever kinds the caller asked for.
constexpr int kSpecialAttributes = faHidden | faSysFile | faDirectory;
constexpr int kKinds = faDirectory | faArchive | faSysFile;

int KindOf(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return faDirectory;
  if (S_ISREG(info.st_mode)) return faArchive;
  return faSysFile;
}

// The kind of an entry as the folder told it; 0 for a link or an entry of unknown type, which
// only a look at the entry tells.
int KindOf(unsigned char type) {
  switch (type) {
    case DT_DIR:
      return faDirectory;
    case DT_REG:
      return faArchive;
    case DT_LNK:
    case DT_UNKNOWN:
      return 0;
    default:
      return faSysFile;
  }
}

}  // namespace

bool TSearchRec::Describe() const {
  const AnsiString path = folder_ + Name;
  lexora::FileOps& ops = lexora::CurrentFileOps();
  struct stat info;
  // Stat follows a link to its target; Lstat steps in for a link whose target is missing, which
  // then counts as faSysFile.
  const bool found = ops.Stat(path.c_str(), &info) == 0 || ops.Lstat(path.c_str(), &info) == 0;
  attr_ = found ? KindOf(info) : kind_;
  if (Name.front() == '.') attr_ |= faHidden;
  // Read-only means that nobody has a write bit: mode 0444 qualifies, 0644 does not.
  if (found && (info.st_mode & 0222) == 0) attr_ |= faReadOnly;
  size_ = (found && !(attr_ & faDirectory)) ? static_cast<int64_t>(info.st_size) : 0;
  // Set even after a failed lookup, so the fallback values stand and the entry is not looked up
  // again.
  described_ = true;
  return found;
}

int TSearchRec::Attr() const {
  // The lookup needs folder_ and Name, so the first read has to come before FindClose clears the
  // folder.
  if (!described_) Describe();
  return attr_;
}

int64_t TSearchRec::Size() const {
  if (!described_) Describe();
  return size_;
}

int FindNext(TSearchRec& rec) {
  // Only a search that leaves out folders or system files needs to know the kind of an entry.
  const bool byKind = (rec.attributes_ & (faDirectory | faSysFile)) != (faDirectory | faSysFile);
  while (rec.next_ < rec.entries_.size()) {
    const size_t at = rec.next_++;
    const AnsiString& name = rec.entries_[at];
    if (!MatchesMask(name, rec.mask_)) continue;
    if (name.front() == '.' && !(rec.attributes_ & faHidden)) continue;
    rec.Name = name;
    rec.kind_ = KindOf(rec.types_[at]);
    rec.described_ = false;
    if (byKind && rec.kind_ == 0) {
      if (!rec.Describe()) continue;  // gone since the listing
      // Describe may have added faHidden or faReadOnly; only the kind bits are kept. A link to a
      // folder thus counts as a folder.
      rec.kind_ = rec.attr_ & kKinds;
    }
    if ((rec.kind_ & kSpecialAttributes & ~rec.attributes_) != 0) continue;
    return 0;
  }
  FindClose(rec);
  return ENOENT;
}

int FindFirst(const AnsiString& pattern, int attr, TSearchRec& rec) {
  // Lets a record be reused while an earlier search is still open.
  FindClose(rec);
  rec.folder_ = ExtractFilePath(pattern);
  rec.mask_ = ExtractFileName(pattern);
  rec.attributes_ = attr;
  lexora::FolderListing listing = lexora::ListFolder(rec.folder_);
  if (listing.error != 0) {
    FindClose(rec);
    return listing.error;
  }
  rec.entries_ = std::move(listing.names);
  rec.types_ = std::move(listing.types);
  return FindNext(rec);
}

void FindClose(TSearchRec& rec) {
  rec.folder_.clear();
  rec.mask_.clear();
  rec.entries_.clear();
  rec.entries_.shrink_to_fit();
  rec.types_.clear();
  rec.types_.shrink_to_fit();
  rec.next_ = 0;
}

AnsiString GetCurrentDir() {
  AnsiString folder;
  if (lexora::CurrentFileOps().GetCwd(folder) != 0) lexora::ThrowInOutError(".", errno);
  return folder;
}

void SetCurrentDir(const AnsiString& folder) {
  if (lexora::CurrentFileOps().ChDir(folder.c_str()) != 0) lexora::ThrowInOutError(folder, errno);
}

namespace {

bool IsFolder(const AnsiString& path) {
  struct stat info;
  return lexora::CurrentFileOps().Stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void ForceDirectories(const AnsiString& folder) {
  AnsiString path = folder;
  while (path.size() > 1 && path.back() == PathDelim) path.pop_back();
  // Ends the recursion: "/a/b" asks for "/a/", then "/", which already exists.
  if (path.empty() || IsFolder(path)) return;
  size_t parentEnd = path.find_last_of(PathDelim);
  if (parentEnd != std::string::npos) ForceDirectories(path.substr(0, parentEnd + 1));
  if (lexora::CurrentFileOps().MakeDir(path.c_str(), 0777) == 0) return;
  // Kept before IsFolder runs, since its Stat call may change errno.
  int error = errno;
  if (error == EEXIST && IsFolder(path)) return;  // made by someone else meanwhile
  // EEXIST here means something other than a folder holds the name, hence ENOTDIR.
  lexora::ThrowInOutError(path, error == EEXIST ? ENOTDIR : error);
}

// Relative values of either variable are passed over. With only HOME=/home/u and application "app"
// the result is "/home/u/.config/app/", and the folder exists on return.
AnsiString GetConfigFolder(const AnsiString& application) {
  AnsiString base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (config && config[0] == '/')
    base = config;
  else if (home && home[0] == '/')
    base = AnsiString(home) + "/.config";
  else
    throw EInOutError("no folder for settings: neither XDG_CONFIG_HOME nor HOME is set");
  const AnsiString folder = base + "/" + application + "/";
  ForceDirectories(folder);
  return folder;
}

bool FileExists(const AnsiString& fileName) {
  struct stat info {};
  // A link with a missing target does not count, because Stat follows links; devices and sockets
  // do.
  return lexora::CurrentFileOps().Stat(fileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}
