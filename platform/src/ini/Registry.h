// The registry of shared documents: every TIniFile of the process on one file shares one
// document, found by the identity of the file's folder and its name (symbolic links followed).
#pragma once

#include <memory>

#include "vcl/System.h"

namespace lexora {

namespace ini {
class IniDocument;
}  // namespace ini

// The document every TIniFile on one file shares; it survives rereading the file.
class SharedIniDocument {
 public:
  // `key` files the document in the registry of shared documents: the name of its file. `opened`,
  // unless -1, is a descriptor of the file at `path` opened for reading, which the document takes
  // over.
  SharedIniDocument(AnsiString path, AnsiString key, int opened = -1);
  // A document of one object's own, in no registry, holding `document`.
  SharedIniDocument(AnsiString path, std::unique_ptr<ini::IniDocument> document);
  ~SharedIniDocument();
  SharedIniDocument(const SharedIniDocument&) = delete;
  SharedIniDocument& operator=(const SharedIniDocument&) = delete;

  const AnsiString& Path() const;
  const AnsiString& Key() const { return key_; }
  // Whether the document is in the registry, shared by every object on its file.
  bool Registered() const { return registered_; }
  ini::IniDocument& Get() {
    if (!document_) [[unlikely]]
      ReadAfresh();
    return *document_;
  }
  // Rereads the file when nothing is pending and it changed on disk or could not be read.
  void Refresh();
  // Saves the pending writes. When the file could not be read, or changed on disk since it was
  // read, they are first applied to the file as it is now.
  void Save();
  // Moves the pending writes into a new document of the caller's own; this one then reads the
  // file afresh when next used.
  std::shared_ptr<SharedIniDocument> TakePendingWrites();
  // Reads the file afresh, making the pending writes again, after a read met a change of the
  // file; unless `mayTearAgain`, a further change met counts as a read error.
  void Restart(bool mayTearAgain);

 private:
  void ReadAfresh();

  AnsiString path_;  // the file's, kept while there is no document to tell it
  AnsiString key_;
  bool registered_ = true;
  std::unique_ptr<ini::IniDocument> document_;
};

// The shared document of the file `fileName`, created when no TIniFile has it open; a document
// of its own for "". Rereads a shared document whose file changed on disk, unless it has pending
// writes.
std::shared_ptr<SharedIniDocument> AcquireIniDocument(const AnsiString& fileName);

// Drops `document`, forgetting the file's document once no TIniFile holds it.
void ReleaseIniDocument(std::shared_ptr<SharedIniDocument>& document);

}  // namespace lexora
