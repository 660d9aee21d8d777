/*
 * Checks the interface layer in three steps: reading and printing identifiers, counting
 * references, and asking an object for another of its interfaces through Supports. The counting
 * and query tests share Probe, an object that sets a flag in the test when it is destroyed, so
 * lifetime can be checked after the object has gone. RefCount is read through a raw pointer, which
 * is valid only while some reference still holds the probe.
 */
#include <gtest/gtest.h>

#include "ThrownMessage.h"
#include "ide/DesignIntf.h"
#include "ide/ToolsAPI.h"
#include "vcl/Interfaces.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Identifiers

TEST(InterfaceIdentifier, ReadsTheFourFieldsOfTheBracedText) {
  const TGUID id = TGUID::Parse("{F17A7BCD-E07D-11D1-AB0B-00C04FB16FB3}");
  EXPECT_EQ(id.D1, 0xF17A7BCDu);
  EXPECT_EQ(id.D2, 0xE07Du);
  EXPECT_EQ(id.D3, 0x11D1u);
  // The last two groups of the text are read as eight single bytes from left to right: AB0B gives
  // AB, 0B and 00C04FB16FB3 gives the other six.
  const std::uint8_t tail[8] = {0xAB, 0x0B, 0x00, 0xC0, 0x4F, 0xB1, 0x6F, 0xB3};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(id.D4[i], tail[i]) << "byte " << i;
}

TEST(InterfaceIdentifier, ReadsLowerCaseDigitsAndPrintsUpperCase) {
  const TGUID id = TGUID::Parse("{ac139adf-329a-d411-87c6-9b2730412200}");
  EXPECT_EQ(id, IOTAComponent::IID);
  EXPECT_EQ(id.ToString(), "{AC139ADF-329A-D411-87C6-9B2730412200}");
}

TEST(InterfaceIdentifier, RefusesTextOfAnotherShapeNamingIt) {
  // Each text breaks one rule: empty, no braces, a last group of 11 digits, "+" in place of a
  // dash, the non-hexadecimal G, and a character after the closing brace.
  const char* malformed[] = {
      "",
      "F17A7BCD-E07D-11D1-AB0B-00C04FB16FB3",
      "{F17A7BCD-E07D-11D1-AB0B-00C04FB16FB}",
      "{F17A7BCD-E07D-11D1+AB0B-00C04FB16FB3}",
      "{F17A7BCD-E07D-11D1-AB0B-00C04FB16FG3}",
      "{F17A7BCD-E07D-11D1-AB0B-00C04FB16FB3}x",
  };
  for (const char* text : malformed) {
    SCOPED_TRACE(text);
    const std::string message = ThrownMessage<Exception>([&] { TGUID::Parse(text); });
    // The message must quote the refused text, so for the empty text it has to contain a pair of
    // quotes with nothing between them.
    EXPECT_NE(message.find(std::string("\"") + text + "\""), std::string::npos) << message;
  }
}

struct NamedId {
  const char* interfaceName;
  TGUID id;
  const char* text;
};

TEST(InterfaceIdentifier, TheIdeInterfacesCarryTheirPublishedIdentifiers) {
  const NamedId ids[] = {
      {"IOTAModuleServices", IOTAModuleServices::IID, "{F17A7BCD-E07D-11D1-AB0B-00C04FB16FB3}"},
      {"IOTAProjectGroup", IOTAProjectGroup::IID, "{F17A7BCB-E07D-11D1-AB0B-00C04FB16FB3}"},
      {"IOTAModuleInfo", IOTAModuleInfo::IID, "{B3EEB4D2-ECDD-4CDC-B96E-B5C8F6D050A8}"},
      {"IOTAModule", IOTAModule::IID, "{2438BFB8-C742-48CD-8F50-DE6C7F764A55}"},
      {"IOTAFormEditor", IOTAFormEditor::IID, "{F17A7BD2-E07D-11D1-AB0B-00C04FB16FB3}"},
      {"IOTAComponent", IOTAComponent::IID, "{AC139ADF-329A-D411-87C6-9B2730412200}"},
  };
  for (const NamedId& n : ids) EXPECT_EQ(n.id.ToString(), n.text) << n.interfaceName;
}

TEST(InterfaceIdentifier, EveryInterfaceHasItsOwnIdentifier) {
  const TGUID ids[] = {IInterface::IID,     IOTAComponent::IID,    IOTAEditor::IID,
                       IOTAFormEditor::IID, IOTAModule::IID,       IOTAModuleInfo::IID,
                       IOTAProject::IID,    IOTAProjectGroup::IID, IOTAModuleServices::IID,
                       IDesigner::IID,      IProperty::IID,        IMenuItem::IID};
  // Starting at i + 1 compares each pair once and no identifier with itself. A new interface is
  // covered only once it is added to the list.
  for (size_t i = 0; i < std::size(ids); ++i)
    for (size_t j = i + 1; j < std::size(ids); ++j)
      EXPECT_NE(ids[i], ids[j]) << ids[i].ToString() << " at " << i << " and " << j;
}

// ---------------------------------------------------------------------------------------------
// Counted references

// A form editor that reports its destruction.
class Probe : public TInterfacedObject<IOTAFormEditor> {
 public:
  explicit Probe(bool& destroyed) : destroyed_(destroyed) {}
  ~Probe() override { destroyed_ = true; }
  _di_IOTAComponent GetRootComponent() override { return nullptr; }

 private:
  // Refers to a variable of the test, which must outlive the probe because the destructor writes
  // to it.
  bool& destroyed_;
};

TEST(CountedReference, KeepsTheObjectAliveExactlyAsLongAsAReferenceHoldsIt) {
  bool destroyed = false;
  auto* probe = new Probe(destroyed);
  {
    _di_IOTAFormEditor first = probe;
    // Constructing a reference from the raw pointer takes the first count, so the new object needs
    // no separate call to acquire it.
    EXPECT_EQ(probe->RefCount(), 1u);
    {
      _di_IOTAFormEditor copy = first;
      EXPECT_EQ(probe->RefCount(), 2u);
    }
    EXPECT_EQ(probe->RefCount(), 1u);
    // A move hands the count over: the source becomes empty and the count stays at 1, where a copy
    // would make it 2.
    _di_IOTAFormEditor moved = std::move(first);
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(probe->RefCount(), 1u);
    EXPECT_FALSE(destroyed);
  }
  // The end of the block dropped the last reference, so `probe` now dangles and only the flag may
  // be read.
  EXPECT_TRUE(destroyed);
}

TEST(CountedReference, ReassignmentGivesTheOldReferenceBack) {
  bool firstGone = false, secondGone = false;
  _di_IOTAFormEditor reference = new Probe(firstGone);
  auto* second = new Probe(secondGone);
  reference = second;
  EXPECT_TRUE(firstGone);
  EXPECT_EQ(second->RefCount(), 1u);
  // The count is 1 here, so an assignment that released the old object before acquiring the new
  // one would destroy it.
  reference = reference;  // self-assignment keeps the count
  EXPECT_EQ(second->RefCount(), 1u);
  reference.Reset();
  EXPECT_TRUE(secondGone);
  EXPECT_TRUE(reference.IsEmpty());
}

TEST(CountedReference, ADerivedInterfaceConvertsToItsBaseWithOneMoreReference) {
  bool destroyed = false;
  auto* probe = new Probe(destroyed);
  _di_IOTAFormEditor formEditor = probe;
  _di_IOTAEditor editor = formEditor;
  // Both references count on the same object, although they are typed to different interfaces.
  EXPECT_EQ(probe->RefCount(), 2u);
  EXPECT_EQ(editor.get(), static_cast<IOTAEditor*>(probe));
}

TEST(CountedReference, AnEmptyReferenceIsFalseAndRefusesUse) {
  _di_IOTAModule empty;
  EXPECT_FALSE(empty);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty, _di_IOTAModule(nullptr));
  // Using an empty reference raises an exception where a plain null pointer would be undefined
  // behaviour.
  EXPECT_THROW(empty->GetModuleFileCount(), Exception);
  empty.Reset();
  EXPECT_TRUE(empty.IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// Supports

TEST(Supports, AnObjectAnswersToItsInterfaceAndItsBases) {
  bool destroyed = false;
  auto* probe = new Probe(destroyed);
  // Held as the root interface, so the queries below have to find the derived ones from the
  // object, not from the static type of the reference.
  _di_IInterface root = static_cast<IOTAFormEditor*>(probe);

  _di_IOTAFormEditor formEditor;
  _di_IOTAEditor editor;
  _di_IInterface plain;
  EXPECT_TRUE(Supports(root, IOTAFormEditor::IID, formEditor));
  EXPECT_TRUE(Supports(root, IOTAEditor::IID, editor));
  EXPECT_TRUE(Supports(root, IInterface::IID, plain));
  EXPECT_EQ(formEditor.get(), static_cast<IOTAFormEditor*>(probe));
  EXPECT_EQ(editor.get(), static_cast<IOTAEditor*>(probe));
  // One count each for `root`, `formEditor`, `editor` and `plain`: a successful query adds a
  // reference for its target.
  EXPECT_EQ(probe->RefCount(), 4u);
}

// The least a module can be; it gives the next test a target that is not empty before the query.
class ModuleStandIn : public TInterfacedObject<IOTAModule> {
 public:
  int GetModuleFileCount() override { return 0; }
  _di_IOTAEditor GetModuleFileEditor(int) override { return nullptr; }
};

TEST(Supports, AnObjectThatDoesNotAnswerLeavesTheTargetEmpty) {
  bool destroyed = false;
  auto* probe = new Probe(destroyed);
  _di_IOTAEditor editor = probe;
  _di_IOTAModule module = new ModuleStandIn;  // emptied by the failed query
  EXPECT_FALSE(Supports(editor, IOTAModule::IID, module));
  EXPECT_TRUE(module.IsEmpty());
  // Only `editor` holds the probe: a refused query must not leave a count behind.
  EXPECT_EQ(probe->RefCount(), 1u);
}

TEST(Supports, AnEmptySourceAnswersNothing) {
  _di_IInterface empty;
  _di_IOTAModuleServices services;
  EXPECT_FALSE(Supports(empty, IOTAModuleServices::IID, services));
  // The form without an identifier must give the same answer for an empty source.
  EXPECT_FALSE(Supports(empty, services));
  EXPECT_TRUE(services.IsEmpty());
}

TEST(Supports, RefusesAnIdentifierThatIsNotTheTargetsOwn) {
  bool destroyed = false;
  _di_IOTAFormEditor probe = new Probe(destroyed);
  _di_IOTAFormEditor target;
  // The query would yield an IOTAEditor pointer to be stored in an IOTAFormEditor reference. The
  // mismatch raises even though the object supports both interfaces.
  EXPECT_THROW(Supports(probe, IOTAEditor::IID, target), Exception);
}

TEST(Supports, AQueryWithoutAnOutputPlaceIsRefused) {
  bool destroyed = false;
  _di_IOTAFormEditor probe = new Probe(destroyed);
  EXPECT_EQ(probe->QueryInterface(IOTAFormEditor::IID, nullptr), E_POINTER);
  // Starts out non-null so that the last check proves the refused query cleared it.
  void* answer = &destroyed;
  EXPECT_EQ(probe->QueryInterface(IOTAModule::IID, &answer), E_NOINTERFACE);
  EXPECT_EQ(answer, nullptr);
}

}  // namespace
