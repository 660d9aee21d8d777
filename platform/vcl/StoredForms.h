// Stored forms: restoring a component, with everything it owns, from the text of a stored form,
// and writing a component back as that text. The format, with examples, is described in
// docs/stored-form-format.md.
//
// Reading a form happens in this order:
//   1. The whole text is parsed. A syntax error is raised before any object exists.
//   2. Every class and property is looked up and every value checked against its property's
//      kind. An unregistered root class is derived from TForm and an unregistered inline class
//      from TFrame (DeriveClass); other errors are raised before any object exists.
//   3. Objects are restored in file order, depth first. Each one is created with its owner
//      (CreateInstance(owner): the root with the reader's owner, a nested object with the
//      root or, inside an inline frame, with that frame); the root is made designing when
//      asked; csLoading and csReading are included (and csInline on inline frames); the name
//      is set; the object is placed in its enclosing object (SetParentComponent, see below);
//      then its properties other than references are assigned in published order (the order
//      of TMetaClass::Properties(), whatever the file order). Its nested objects follow.
//   4. After the last object, the reference properties are resolved and assigned: objects in
//      file order, each object's references in published order.
//   5. csReading is excluded from every restored component, then Loaded() is called on every
//      restored component in file order, the root first.
//
// Placement: an object nested in another object gets it as parent component. An object written
// directly in the block of the root or of an inline frame gets that block's root as parent only
// when it is a TControl and the block's root is a TWinControl; anything else (a menu, a field,
// a menu item, a non-visual component) gets no parent.
//
// References: a name is looked up among the components owned by the object's block root (the
// root, or the inline frame the object sits in), then among those of each enclosing block root
// out to the root; a block root matches its own name too. "Frame1.Label1" names Label1 owned by
// Frame1.
#pragma once

#include <cstdint>
#include <string_view>

#include "vcl/Classes.h"

struct TReadOptions {
  // Restore for a form designer: the root gets csDesigning (SetDesigning(true)) right after it
  // is created, before any property is assigned, so every component it comes to own is
  // designing too and Loaded hooks can tell.
  bool Designing = false;
};

// Restores the form stored in `text`, reading it as described above, and returns its root,
// owned by `owner` (which may be null: the caller then owns the root). `sourceName` names the
// text in messages.
//
// A malformed form raises EReadError "<sourceName>:<line>: <what>", naming the offending word:
// a syntax error, objects nested deeper than 256 levels, an unknown class or property, a value
// of the wrong kind, an event handler
// (stored forms cannot restore those), an inline class that is no frame, a reference to a
// component that does not exist or is not of the class the property needs. An EComponentError
// raised while an object is created, named, placed or assigned a property (a duplicate or
// invalid name, a control placed inside a non-container) is raised again as an EReadError with
// the line. Any other exception from a component's own code passes through unchanged.
//
// On any error, everything restored so far is destroyed first: `owner` keeps no new component.
TComponent* ReadComponentFromText(std::string_view text, const AnsiString& sourceName,
                                  TComponent* owner, const TReadOptions& options = {});

// The largest stored form a file may hold: 64 MiB, over a million components, beyond any form
// drawn by hand or generated for tests. Restoring takes several times a form's size in memory.
inline constexpr uint64_t kLargestStoredForm = uint64_t{64} << 20;

// Reads the file `path` through the file seam and restores it as ReadComponentFromText does,
// with `path` as the source name. Only a regular file of at most kLargestStoredForm bytes is
// read: a folder, a device, a pipe or a socket (standard input among them) and a larger file
// are refused before anything is restored. A file that is refused or cannot be read raises
// EInOutError "<path>: <why>", e.g. "/dev/zero: not a regular file".
TComponent* ReadComponentFromFile(const AnsiString& path, TComponent* owner,
                                  const TReadOptions& options = {});

// Writes `root` (not null) and the components it owns as a stored form, which reads back into
// the same text:
//   - Each object writes its published properties in published order, skipping Name (it is the
//     object's header), events and properties at their default: empty strings, integers and
//     booleans equal to TPropInfo::DefaultInteger, empty lists and null references.
//   - A string is written with printable bytes (32 to 126, and 128 to 255 so UTF-8 stays as
//     it is) between quotes, a quote doubled, and every other byte as #nn outside the quotes.
//   - A reference is written as the referenced component's name, dotted ("Frame1.Label1") when
//     it sits inside a frame; a reference to an unnamed component, or to one that is not part of
//     the written form (owned elsewhere, or by a component that is no frame), is not written.
//   - Inside an object's block come the components owned by the block's root (the root, or
//     the frame of an inline block) whose parent component is that object, in ownership order.
//     The block of a root also holds the owned components with no parent component, or with a
//     parent outside the block, interleaved with the others in ownership order.
//   - Frames owned by a block's root are written as inline blocks, with the frame as the block
//     root of its contents.
// Two spaces of indentation per level, "\n" line endings. Every written component carries
// csWriting while the text is produced. Exceptions from a component's getters pass through.
AnsiString WriteComponentToText(TComponent* root);

// Writes `root` as WriteComponentToText does and replaces the file `path` atomically with it
// through the file seam. A failure raises EInOutError "<path>: <why>" and leaves the old file
// exactly as it was.
void WriteComponentToFile(TComponent* root, const AnsiString& path);
