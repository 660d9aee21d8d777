// Rendering a save: the file's text with the pending writes made to it, written to a sink (a
// FileSink, or a TextSink in memory) that has Append, Size and Back. Every byte of the file that
// no write replaced is written as it was; a changed value takes the place of the old one, the
// added keys of a section of the file follow its last key line, and the sections the file did
// not have come last, each as its lines lie in the added text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ini/FileText.h"
#include "ini/PageBlock.h"
#include "ini/PendingWrites.h"
#include "ini/Sections.h"
#include "vcl/System.h"

namespace lexora::ini {

// A sink of rendered text in memory.
class TextSink {
 public:
  void Append(std::string_view bytes) { text_.append(bytes); }
  void Append(char byte) { text_.push_back(byte); }
  uint64_t Size() const { return text_.size(); }
  char Back() const { return text_.empty() ? '\0' : text_.back(); }
  AnsiString& Text() { return text_; }

 private:
  AnsiString text_;
};

// Appends spans of the added text to a sink, each run of spans that follow each other there at
// once: the lines of a new file that were written section after section are one run, which a
// FileSink writes out from where it lies.
template <class Sink>
class AddedRuns {
 public:
  AddedRuns(Sink& out, std::string_view text) : out_(out), text_(text) {}
  void Add(size_t begin, size_t size) {
    if (begin != end_) {
      Flush();
      begin_ = begin;
    }
    end_ = begin + size;
  }
  void Flush() {
    out_.Append(text_.substr(begin_, end_ - begin_));
    begin_ = end_;
  }

 private:
  Sink& out_;
  std::string_view text_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

// Renders the text read in full, `text`, with the writes of `sections` (whose edits editsOf
// gives), whose texts `writes` holds.
template <class Sink, class EditsOf>
class Rendering {
 public:
  Rendering(Sink& out, const FileText& text, const PendingWrites& writes,
            const PageArray<Section>& sections, const EditsOf& editsOf)
      : out_(out), text_(text), writes_(writes), sections_(sections), editsOf_(editsOf) {}

  void Render() {
    size_t copied = 0;
    auto copyUpTo = [&](size_t offset) {
      out_.Append(text_.Text(copied, offset));
      copied = offset;
    };
    AddedRuns<Sink> runs(out_, writes_.AddedText());
    // The sections of the file come in file order, and the changes of each lie in its body (2,
    // 7); the added sections come after them (3).
    std::vector<ChangedValue> sorted;
    for (const Section& section : sections_) {
      if (section.added) continue;
      const SectionEdits& edits = editsOf_(section);
      for (const ChangedValue& changed : PendingWrites::ChangesInFileOrder(edits, sorted)) {
        copyUpTo(changed.oldBegin);
        out_.Append(writes_.ChangedText(changed));
        copied = changed.oldEnd;
      }
      if (edits.addedKeys.empty()) continue;
      copyUpTo(text_.InsertionPoint(section.bodyBegin, section.bodyEnd));
      StartLine();
      AddRecorded(runs, edits);
      runs.Flush();
    }
    copyUpTo(text_.Size());
    // Every line of the added text ends in a line break: only the first new section may need one
    // before it.
    bool first = true;
    for (const Section& section : sections_) {
      if (!section.added) continue;
      if (first) StartLine();
      first = false;
      const SectionEdits& edits = editsOf_(section);
      if (PendingWrites::Unbroken(edits)) {  // its lines in one run (14)
        runs.Add(edits.header, edits.end - edits.header);
        continue;
      }
      runs.Add(edits.header, writes_.SectionLineSize(edits.nameLength));
      AddRecorded(runs, edits);
    }
    runs.Flush();
  }

 private:
  // Begins a new line unless the output is at the start of one. A CR that ends the last line
  // belongs to its text: a lone LF after it would turn it into part of a CRLF line break.
  void StartLine() {
    const bool onlyBom = text_.HasBom() && out_.Size() == 3;
    if (out_.Size() == 0 || out_.Back() == '\n' || onlyBom) return;
    out_.Append(out_.Back() == '\r' ? "\r\n" : text_.LineBreak());
  }

  void AddRecorded(AddedRuns<Sink>& runs, const SectionEdits& edits) {
    for (const AddedKey& key : edits.addedKeys) runs.Add(key.line, writes_.AddedLineSize(key));
  }

  Sink& out_;
  const FileText& text_;
  const PendingWrites& writes_;
  const PageArray<Section>& sections_;
  const EditsOf& editsOf_;
};

// Renders to `out` as Rendering does.
template <class Sink, class EditsOf>
void Render(Sink& out, const FileText& text, const PendingWrites& writes,
            const PageArray<Section>& sections, const EditsOf& editsOf) {
  Rendering<Sink, EditsOf>(out, text, writes, sections, editsOf).Render();
}

}  // namespace lexora::ini
