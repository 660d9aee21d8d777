// The invariants of the INI document's design notes (ini/Document.h): for every fast path, the
// fault that would make it answer wrongly is planted in a document that uses it, and
// CheckInvariants names the invariant broken. Two of the faults are also shown to give wrong
// answers rather than slow ones.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "ini/Document.h"
#include "ini/DocumentChecks.h"
#include "ini/Values.h"

namespace lexora::ini {

// The faults, each breaking the state one fast path relies on.
struct DocumentFaults {
  static Section& SectionNamed(IniDocument& d, std::string_view name) {
    for (uint32_t i = 0; i < d.sections_.size(); ++i)
      if (d.NameOf(d.sections_[i]) == name) return d.sections_[i];
    throw std::logic_error("no section " + std::string(name));
  }
  static SectionExtra& ExtraOf(IniDocument& d, std::string_view name) {
    return *d.extras_[SectionNamed(d, name).extra];
  }

  static bool LastSectionIs(const IniDocument& d, std::string_view name) {
    return d.caches_.lastSection_ != kNone && d.NameOf(d.sections_[d.caches_.lastSection_]) == name;
  }
  static LookupCaches& Caches(IniDocument& d) { return d.caches_; }
  // P1: the last section is told by another name.
  static void RenameLastSection(IniDocument& d, std::string_view name) {
    d.caches_.lastName_ = name;
  }
  // P1, WriteValueToLast: the last section counts as written to without its name checked.
  static void MarkLastSectionWritten(IniDocument& d) { d.caches_.lastWritten_ = true; }
  // P2: a write to the section of the flat table that forgot to drop it.
  static void EditWithoutDroppingFlat(IniDocument& d, std::string_view name) {
    Section& section = SectionNamed(d, name);
    d.extras_[section.extra]->edits = std::make_unique<SectionEdits>();
    section.edited = true;
  }
  static bool HasFlat(const IniDocument& d) { return d.caches_.flatSection_ != kNone; }
  // P3: the run's filter reset without its cursor.
  static void ResetPassedKeysAlone(IniDocument& d) { d.caches_.passed_.Reset(64); }
  static bool InRun(IniDocument& d, std::string_view name) {
    const Section& section = SectionNamed(d, name);
    return !section.indexed && section.cursor != kNone && section.bodyBegin == d.caches_.runBody_;
  }
  // P4: a section with repeats of a key said to have none.
  static void ForgetRepeats(IniDocument& d, std::string_view name) {
    SectionNamed(d, name).hasDuplicates = false;
  }
  // P5: the index of an unedited section gains a key line that is not the first of its key.
  static void IndexALaterKeyLine(IniDocument& d, std::string_view name, std::string_view key,
                                 uint32_t offset) {
    KeyTable& keys = ExtraOf(d, name).keys;
    keys.Insert(FoldedHash(key), offset);
  }
  static bool Indexed(IniDocument& d, std::string_view name) {
    return SectionNamed(d, name).indexed;
  }
  // P6: the found value's end one byte short.
  static void ShortenFoundValue(IniDocument& d) { --d.caches_.foundValueEnd_; }
  static bool HasFoundValue(const IniDocument& d) { return d.caches_.foundKey_ != kNone; }
  // P7: a section of many lines taken for a small one.
  static void TakeForSmall(IniDocument& d, std::string_view name) {
    ExtraOf(d, name).indexWhenNeeded = false;
  }
  // P8: the filter of written keys reset while its section's lines go on.
  static void ResetWrittenKeysAlone(IniDocument& d) { d.writes_.writtenKeys_.Reset(8192); }
  // Whether the filter of written keys takes `key` for one that may have been written.
  static bool WrittenKeysMayHold(const IniDocument& d, std::string_view key) {
    return d.writes_.writtenKeys_.MayHold(QuickFoldedHash(key));
  }
  // P9: the unbroken lines of an added section said to end a byte early.
  static void CutUnbrokenLines(IniDocument& d, std::string_view name) {
    --ExtraOf(d, name).edits->end;
  }
  static bool Unbroken(IniDocument& d, std::string_view name) {
    return ExtraOf(d, name).edits->end != 0;
  }
  // P10: changes said to be in file order that are not.
  static void SwapChanges(IniDocument& d, std::string_view name) {
    std::vector<ChangedValue>& changes = ExtraOf(d, name).edits->changes;
    std::swap(changes.front(), changes.back());
  }
  // (16): a recorded added key recorded twice.
  static void RecordTwice(IniDocument& d, std::string_view name) {
    std::vector<AddedKey>& added = ExtraOf(d, name).edits->addedKeys;
    added.push_back(added.front());
  }
  // P11: the lines parsed said to end in the middle of a line.
  static void ParseIntoALine(IniDocument& d) { d.text_.parsed_ -= 2; }
  static bool Partial(IniDocument& d, std::string_view name) {
    return d.current_ != kNone && &d.sections_[d.current_] == &SectionNamed(d, name);
  }
  static bool Recorded(IniDocument& d, std::string_view name) {
    return !ExtraOf(d, name).edits->addedKeys.empty() && ExtraOf(d, name).edits->end == 0;
  }
};

namespace {

// A section of `keys` key lines k0..k(keys-1) with values v0.., then `repeats` of the first keys
// in capitals with the value "dup".
std::string SectionText(const std::string& name, int keys, int repeats = 0) {
  std::string text = "[" + name + "]\n";
  for (int k = 0; k < keys; ++k) text += "k" + std::to_string(k) + "=v" + std::to_string(k) + "\n";
  for (int k = 0; k < repeats; ++k) text += "K" + std::to_string(k) + "=dup\n";
  return text;
}

std::optional<std::string> Found(IniDocument& d, std::string_view section, std::string_view key) {
  const std::optional<std::string_view> found = d.Find(section, key);
  return found ? std::optional<std::string>(*found) : std::nullopt;
}

int BrokenInvariant(const IniDocument& d) {
  try {
    d.CheckInvariants();
  } catch (const InvariantBroken& broken) {
    return broken.Invariant();
  }
  return 0;
}

struct FaultCase {
  const char* fastPath;
  std::string text;
  std::function<void(IniDocument&)> use;    // brings the document into the state the path needs
  std::function<bool(IniDocument&)> state;  // tells that it is there
  std::function<void(IniDocument&)> plant;
  int invariant;
};

TEST(IniDocumentInvariants, EveryFastPathsPlantedFaultIsFoundByTheInvariantItBreaks) {
  using F = DocumentFaults;
  const std::string twoSections = SectionText("A", 3) + SectionText("B", 3);
  const FaultCase cases[] = {
      {"P1 the last section, by name", twoSections, [](IniDocument& d) { Found(d, "A", "k1"); },
       [](IniDocument& d) { return F::LastSectionIs(d, "A"); },
       [](IniDocument& d) { F::RenameLastSection(d, "B"); }, 10},
      {"P1 the last section written to, its name unchecked", "[x]]\nk=1\n",
       [](IniDocument& d) { Found(d, "x]", "k"); },
       [](IniDocument& d) { return F::LastSectionIs(d, "x]"); },
       [](IniDocument& d) { F::MarkLastSectionWritten(d); }, 10},
      {"P2 the flat table", SectionText("Big", 20),
       [](IniDocument& d) {
         for (int round = 0; round < 6; ++round)
           for (int k = 19; k >= 0; --k) Found(d, "Big", "k" + std::to_string(k));
       },
       [](IniDocument& d) { return F::HasFlat(d); },
       [](IniDocument& d) { F::EditWithoutDroppingFlat(d, "Big"); }, 11},
      {"P3 the run of lookups in file order", SectionText("Run", 20),
       [](IniDocument& d) {
         for (int k = 0; k < 10; ++k) Found(d, "Run", "k" + std::to_string(k));
       },
       [](IniDocument& d) { return F::InRun(d, "Run"); },
       [](IniDocument& d) { F::ResetPassedKeysAlone(d); }, 9},
      {"P4 the cursor of an indexed section", SectionText("Rep", 12, 3),
       [](IniDocument& d) {
         Found(d, "Rep", "k7");
         Found(d, "Rep", "k8");
       },
       [](IniDocument& d) { return F::Indexed(d, "Rep"); },
       [](IniDocument& d) { F::ForgetRepeats(d, "Rep"); }, 5},
      {"P5 the probe of an unedited indexed section", SectionText("Rep", 12, 3),
       [](IniDocument& d) { Found(d, "Rep", "k7"); },
       [](IniDocument& d) { return F::Indexed(d, "Rep"); },
       [](IniDocument& d) {
         const std::string text = SectionText("Rep", 12, 3);
         F::IndexALaterKeyLine(d, "Rep", "K1", static_cast<uint32_t>(text.find("K1=dup")));
       },
       5},
      {"P6 the found value", twoSections, [](IniDocument& d) { Found(d, "B", "k2"); },
       [](IniDocument& d) { return F::HasFoundValue(d); },
       [](IniDocument& d) { F::ShortenFoundValue(d); }, 12},
      {"P7 the scan of a small section", SectionText("Large", 12) + SectionText("Next", 1),
       [](IniDocument& d) { Found(d, "Next", "k0"); },
       [](IniDocument& d) { return !F::Indexed(d, "Large"); },
       [](IniDocument& d) { F::TakeForSmall(d, "Large"); }, 4},
      {"P8 a new key on the word of the filter of written keys", "",
       [](IniDocument& d) {
         for (int k = 0; k < 5; ++k) d.WriteStored("New", "k" + std::to_string(k), "v");
       },
       [](IniDocument& d) { return F::Unbroken(d, "New") && !F::Indexed(d, "New"); },
       [](IniDocument& d) { F::ResetWrittenKeysAlone(d); }, 15},
      {"P9 unbroken lines read by their offsets", "",
       [](IniDocument& d) {
         for (int k = 0; k < 5; ++k) d.WriteStored("New", "k" + std::to_string(k), "v");
         Found(d, "New", "k1");
       },
       [](IniDocument& d) { return F::Unbroken(d, "New") && F::Indexed(d, "New"); },
       [](IniDocument& d) { F::CutUnbrokenLines(d, "New"); }, 14},
      {"P10 changes in file order", SectionText("A", 4),
       [](IniDocument& d) {
         d.WriteStored("A", "k1", "new1");
         d.WriteStored("A", "k3", "new3");
       },
       [](IniDocument&) { return true; }, [](IniDocument& d) { F::SwapChanges(d, "A"); }, 7},
      {"P11 a lookup in the partial section", SectionText("Big", 1000) + SectionText("Next", 1),
       [](IniDocument& d) { Found(d, "Big", "k5"); },
       [](IniDocument& d) { return F::Partial(d, "Big"); },
       [](IniDocument& d) { F::ParseIntoALine(d); }, 2},
      {"the records of a section no longer unbroken", "",
       [](IniDocument& d) {
         d.WriteStored("First", "k", "1");
         d.WriteStored("Second", "k", "2");
         d.WriteStored("First", "j", "3");
       },
       [](IniDocument& d) { return F::Recorded(d, "First"); },
       [](IniDocument& d) { F::RecordTwice(d, "First"); }, 16},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.fastPath);
    IniDocument document("a.lng", MemoryBytes(c.text));
    c.use(document);
    ASSERT_TRUE(c.state(document)) << "the document does not take the fast path";
    ASSERT_EQ(BrokenInvariant(document), 0);
    c.plant(document);
    EXPECT_EQ(BrokenInvariant(document), c.invariant);
  }
}

// Resetting the run's filter without its cursor is a wrong answer, not a slow one: the repeat of
// a key met at the cursor is taken for its first line.
TEST(IniDocumentInvariants, ThePassedKeysResetWithoutTheCursorTakeARepeatForTheFirstLine) {
  const std::string text = SectionText("Run", 10, 1) + SectionText("Next", 1);
  for (bool fault : {false, true}) {
    SCOPED_TRACE(fault ? "filter reset alone" : "as it is");
    IniDocument document("a.lng", MemoryBytes(text));
    for (int k = 0; k < 10; ++k)
      ASSERT_EQ(Found(document, "Run", "k" + std::to_string(k)), "v" + std::to_string(k));
    ASSERT_TRUE(DocumentFaults::InRun(document, "Run"));
    if (fault) DocumentFaults::ResetPassedKeysAlone(document);
    EXPECT_EQ(BrokenInvariant(document), fault ? 9 : 0);
    // The cursor is at "K0=dup" now.
    EXPECT_EQ(Found(document, "Run", "K0") == "dup", fault);
  }
}

// Resetting the filter of written keys while its section's lines go on is a wrong answer too: a
// key written again is taken for new and gets a second line.
TEST(IniDocumentInvariants, TheWrittenKeysResetAloneWriteAKeyTwice) {
  for (bool fault : {false, true}) {
    SCOPED_TRACE(fault ? "filter reset alone" : "as it is");
    IniDocument document("a.lng", MemoryBytes(""));
    document.WriteStored("New", "Key", "1");
    if (fault) DocumentFaults::ResetWrittenKeysAlone(document);
    EXPECT_EQ(BrokenInvariant(document), fault ? 15 : 0);
    document.WriteStored("New", "KEY", "2");
    EXPECT_EQ(document.Rendered() == "[New]\nKey=1\nKEY=2\n", fault);
  }
}

// A new key whose bits the filter of written keys holds already, as other keys set them, gives
// its section an index, which tells it new; a key written before in other letter case is found
// there and gets its new value in its place.
TEST(IniDocumentInvariants, AKeyTheFilterOfWrittenKeysMayHoldIsToldByTheIndex) {
  IniDocument document("a.lng", MemoryBytes(""));
  std::string lines;
  for (int k = 0, written = 0; written < 300; ++k) {
    const std::string key = "k" + std::to_string(k);
    if (DocumentFaults::WrittenKeysMayHold(document, key)) continue;  // the filter's way only
    document.WriteStored("New", key, "v");
    lines += key + "=v\n";
    ++written;
  }
  ASSERT_FALSE(DocumentFaults::Indexed(document, "New"));
  std::string met;
  for (int i = 0; met.empty(); ++i) {
    const std::string candidate = "m" + std::to_string(i);
    if (DocumentFaults::WrittenKeysMayHold(document, candidate)) met = candidate;
  }
  document.WriteStored("New", met, "new");
  EXPECT_TRUE(DocumentFaults::Indexed(document, "New"));
  EXPECT_EQ(BrokenInvariant(document), 0);
  document.WriteStored("New", "K0", "changed");
  EXPECT_EQ(document.Rendered(),
            "[New]\nk0=changed\n" + lines.substr(lines.find('\n') + 1) + met + "=new\n");
  EXPECT_EQ(document.Find("New", met), std::optional<std::string_view>("new"));
  EXPECT_EQ(BrokenInvariant(document), 0);
}

// The look-up caches hold no answer: a document whose caches are dropped, one or all of them,
// before any lookup or write answers and renders as one whose caches are kept, in file order,
// in no order and between writes.
TEST(IniDocumentInvariants, DroppingAnyLookUpCacheChangesNoAnswer) {
  const std::string text = SectionText("Small", 3) + SectionText("Large", 40, 5) +
                           SectionText("Other", 30) + SectionText("Last", 12, 2);
  const std::function<void(LookupCaches&)> drops[] = {
      [](LookupCaches& c) { c.DropLast(); },
      [](LookupCaches& c) { c.DropFlat(); },
      [](LookupCaches& c) { c.DropRun(); },
      [](LookupCaches& c) { c.DropFound(); },
      [](LookupCaches& c) {
        c.DropLast();
        c.DropFlat();
        c.DropRun();
        c.DropFound();
      },
  };
  // Lookups of every key in file order, twice, then many in no order, with writes among them.
  struct Step {
    std::string section, key;
    std::optional<std::string> write;
  };
  std::vector<Step> steps;
  for (int pass = 0; pass < 2; ++pass) {
    std::string section;
    for (size_t at = 0; at < text.size();) {
      const size_t lf = text.find('\n', at);
      const std::string line = text.substr(at, lf - at);
      at = lf + 1;
      if (line.starts_with('[')) {
        section = line.substr(1, line.size() - 2);
      } else {
        steps.push_back({section, line.substr(0, line.find('=')), {}});
      }
    }
  }
  std::mt19937 random(5);
  for (int i = 0; i < 2000; ++i) {
    const char* sections[] = {"Large", "Other", "Last", "Small", "New"};
    Step step{sections[random() % 5], "K" + std::to_string(random() % 45), {}};
    if (i % 97 == 0) step.write = "w" + std::to_string(i);
    steps.push_back(step);
  }
  for (size_t d = 0; d < std::size(drops); ++d) {
    for (const size_t every : {size_t{1}, size_t{7}}) {
      SCOPED_TRACE("drop " + std::to_string(d) + " every " + std::to_string(every) + " steps");
      IniDocument kept("a.lng", MemoryBytes(text));
      IniDocument dropped("a.lng", MemoryBytes(text));
      for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (i % every == 0) drops[d](DocumentFaults::Caches(dropped));
        if (step.write) {
          kept.WriteStored(step.section, step.key, *step.write);
          dropped.WriteStored(step.section, step.key, *step.write);
        }
        ASSERT_EQ(Found(dropped, step.section, step.key), Found(kept, step.section, step.key))
            << i << ": " << step.section << "/" << step.key;
        if (i % 101 == 0) {
          ASSERT_EQ(BrokenInvariant(dropped), 0) << i;
        }
      }
      EXPECT_EQ(dropped.Rendered(), kept.Rendered());
      EXPECT_EQ(BrokenInvariant(dropped), 0);
    }
  }
}

}  // namespace
}  // namespace lexora::ini
