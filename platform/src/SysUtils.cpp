#include "vcl/SysUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "vcl/FileSystem.h"

AnsiString ExtractFilePath(const AnsiString& fileName) {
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

bool SameByte(char maskByte, char nameByte) {
  return maskByte == '?' || AsciiLower(maskByte) == AsciiLower(nameByte);
}

}  // namespace

bool MatchesMask(const AnsiString& name, const AnsiString& mask) {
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

constexpr int kSpecialAttributes = faHidden | faSysFile | faDirectory;

int TypeAttributes(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return faDirectory;
  if (S_ISREG(info.st_mode)) return faArchive;
  return faSysFile;
}

// The attributes and size of an entry; false when it vanished since the listing.
bool DescribeEntry(const AnsiString& path, const AnsiString& name, int& attr, int64_t& size) {
  lexora::FileOps& ops = lexora::CurrentFileOps();
  struct stat info;
  if (ops.Stat(path.c_str(), &info) != 0 && ops.Lstat(path.c_str(), &info) != 0) return false;
  attr = TypeAttributes(info);
  if (name.front() == '.') attr |= faHidden;
  if ((info.st_mode & 0222) == 0) attr |= faReadOnly;
  size = (attr & faDirectory) ? 0 : static_cast<int64_t>(info.st_size);
  return true;
}

}  // namespace

int FindNext(TSearchRec& rec) {
  while (rec.next_ < rec.entries_.size()) {
    const AnsiString& name = rec.entries_[rec.next_++];
    if (!MatchesMask(name, rec.mask_)) continue;
    int attr = 0;
    int64_t size = 0;
    if (!DescribeEntry(rec.folder_ + name, name, attr, size)) continue;
    if ((attr & kSpecialAttributes & ~rec.attributes_) != 0) continue;
    rec.Name = name;
    rec.Attr = attr;
    rec.Size = size;
    return 0;
  }
  FindClose(rec);
  return ENOENT;
}

int FindFirst(const AnsiString& pattern, int attr, TSearchRec& rec) {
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
  return FindNext(rec);
}

void FindClose(TSearchRec& rec) {
  rec.folder_.clear();
  rec.mask_.clear();
  rec.entries_.clear();
  rec.entries_.shrink_to_fit();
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
  if (path.empty() || IsFolder(path)) return;
  size_t parentEnd = path.find_last_of(PathDelim);
  if (parentEnd != std::string::npos) ForceDirectories(path.substr(0, parentEnd + 1));
  if (lexora::CurrentFileOps().MakeDir(path.c_str(), 0777) == 0) return;
  int error = errno;
  if (error == EEXIST && IsFolder(path)) return;  // made by someone else meanwhile
  lexora::ThrowInOutError(path, error == EEXIST ? ENOTDIR : error);
}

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
  return lexora::CurrentFileOps().Stat(fileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}
