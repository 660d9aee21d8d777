/*
 * Builds the new contents in a scratch file and replaces the real one as the last step, so a throw
 * from either callback leaves the real file untouched and the scratch file removed.
 */
#include "FileRewrite.h"

#include <unistd.h>

#include "TranslationState.h"
#include "vcl/FileSystem.h"
#include "vcl/SysUtils.h"

namespace translate {

namespace {

void ReplaceWith(const AnsiString& path, const AnsiString& bytes) {
  lexora::ReplaceFile(path, [&](lexora::FileSink& out) { out.Append(bytes); });
}

}  // namespace

void RewriteFile(const AnsiString& path,
                 const std::function<std::string(std::string_view)>& rewrite,
                 const std::function<void(TIniFile&)>& write) {
  const AnsiString target = lexora::FollowSymlinks(path).path;
  // The process id keeps two processes off each other's scratch file.
  const AnsiString scratch = ExtractFilePath(target) + "." + ExtractFileName(target) + ".update-" +
                             std::to_string(getpid());
  try {
    ReplaceWith(scratch, rewrite(ReadableFileContents(path)));
    {
      // The INI object is gone before the scratch file is read back.
      TIniFile copy(scratch);
      write(copy);
    }
    ReplaceWith(path, ReadableFileContents(scratch));
  } catch (...) {
    lexora::CurrentFileOps().Unlink(scratch.c_str());
    throw;
  }
  lexora::CurrentFileOps().Unlink(scratch.c_str());
}

}  // namespace translate
