// Small stand-ins for the farm-system classes, entered in the general factory for the tests.
#pragma once

#include "farmsystem/gfactory.h"
#include "farmsystem/gobjectclass.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vdn::test {

// A plain object holding a real, an integer, a date and a list of texts.
class ToyPaddock : public TSownfieldObject {
 public:
  // The type description lists the standard fields and then one field of each kind the paddock
  // carries: a real, a 4-byte integer, a string, a boolean and an array of strings.
  ToyPaddock() {
    FItemCode = ikPaddock;
    FVersion = 0.27;
    initAttributes(std::string("<type name=\"paddock\">") + STANDARD_FIELDS_DDML +
                   "<field name=\"area\" kind=\"double\"/>"
                   "<field name=\"count\" kind=\"integer4\"/>"
                   "<field name=\"sown\" kind=\"string\"/>"
                   "<field name=\"irrigated\" kind=\"boolean\"/>"
                   "<field name=\"notes\" kind=\"string\" array=\"T\"/>"
                   "</type>");
  }
  bool edit() override { return false; }
  // Only code 11 may be a child, which the environment maps to ToyPasture; createNewObj still
  // passes any code to the general factory, so it builds the toy for every code the environment
  // has replaced.
  bool canContain(int t) const override { return t == 11; }
  std::unique_ptr<TSownfieldObject> createNewObj(int code) override {
    return createLibraryObject(code, "paddock");
  }
};

class ToyPasture : public TSownfieldObject {
 public:
  ToyPasture() {
    FItemCode = ikPasture;
    FVersion = 3.21;
    initAttributes(std::string("<type name=\"pasture\">") + STANDARD_FIELDS_DDML + "</type>");
  }
  bool edit() override { return false; }
};

// A class-bound rule that counts how often its defaults are reset.
class ToyRule : public TGObjectClass {
 public:
  ToyRule() {
    FItemCode = ikReplacementRule;
    FVersion = 0.01;
    initAttributes(std::string("<type name=\"replacement rule\">") + STANDARD_FIELDS_DDML +
                   "<field name=\"class\" kind=\"string\"/></type>");
  }
  bool edit() override { return false; }
  // No defaults are made here; each call only increments resets so a test can count how often it
  // happened.
  void setToDefault() override { ++resets; }
  using TGMultiClass::asHTML;
  std::string asHTML(bool, EnterpriseSet) const override { return "rule"; }
  int resets = 0;
};

// A multi-class object (costs).
class ToyCost : public TGMultiClass {
 public:
  ToyCost() {
    FItemCode = ikCosts;
    initAttributes(std::string("<type name=\"costs\">") + STANDARD_FIELDS_DDML +
                   "<field name=\"valid_classes\" kind=\"string\" array=\"T\"/></type>");
  }
  bool edit() override { return false; }
  using TGMultiClass::asHTML;
  // The enterprise set is ignored; the output is the plain object's HTML, recursing as asked.
  std::string asHTML(bool bRecurse, EnterpriseSet) const override {
    return TSownfieldObject::asHTML(bRecurse);
  }
};

class ToyPrices : public TGMultiClass {
 public:
  ToyPrices() {
    FItemCode = ikPrices;
    initAttributes(std::string("<type name=\"returns\">") + STANDARD_FIELDS_DDML +
                   "<field name=\"valid_classes\" kind=\"string\" array=\"T\"/></type>");
  }
  bool edit() override { return false; }
  using TGMultiClass::asHTML;
  std::string asHTML(bool bRecurse, EnterpriseSet) const override {
    return TSownfieldObject::asHTML(bRecurse);
  }
};

// A class-bound farm system that should hold a replacement rule and may hold paddocks, rules
// and costs.
class ToyFarm : public TGObjectClass {
 public:
  ToyFarm() {
    FItemCode = ikFarmSystem;
    FVersion = 1.5;
    initAttributes(std::string("<type name=\"farm system\">") + STANDARD_FIELDS_DDML +
                   "<field name=\"class\" kind=\"string\"/></type>");
  }
  bool edit() override { return false; }
  // Codes 7, 14 and 4 are the paddock, rule and cost toys under the environment's mapping;
  // shouldContain names only 14, the replacement rule.
  bool canContain(int t) const override { return t == 7 || t == 14 || t == 4; }
  TypeSet shouldContain() const override { return TypeSet().set(14); }
  std::unique_ptr<TSownfieldObject> createNewObj(int code) override {
    return createLibraryObject(code, "farm");
  }
  using TGMultiClass::asHTML;
  std::string asHTML(bool, EnterpriseSet) const override { return "farm"; }
};

template <class T>
std::unique_ptr<TSownfieldObject> makeToy() {
  return std::make_unique<T>();
}

// Enters the toys in the factory for the whole test program and takes them out at the end.
class ToyFactoryEnvironment : public ::testing::Environment {
 public:
  // Each call returns the maker it replaces; saved_ keeps them in the same order as the codes
  // array in TearDown, so index i restores code i.
  void SetUp() override {
    saved_[0] = setLibraryObjectMaker(7, &makeToy<ToyPaddock>);
    saved_[1] = setLibraryObjectMaker(11, &makeToy<ToyPasture>);
    saved_[2] = setLibraryObjectMaker(14, &makeToy<ToyRule>);
    saved_[3] = setLibraryObjectMaker(4, &makeToy<ToyCost>);
    saved_[4] = setLibraryObjectMaker(21, &makeToy<ToyPrices>);
    saved_[5] = setLibraryObjectMaker(13, &makeToy<ToyFarm>);
  }
  void TearDown() override {
    const int codes[] = {7, 11, 14, 4, 21, 13};
    for (int i = 0; i < 6; ++i) setLibraryObjectMaker(codes[i], saved_[i]);
  }

 private:
  // Holds the replaced makers, indexed the same way as TearDown's codes.
  TObjectMaker saved_[6] = {};
};

// A folder of the test's own, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the string's buffer
    // must be writable; if it fails, the whole test program aborts.
    std::string t = (std::filesystem::temp_directory_path() / "vdn-farmlib-XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    path_ = t;
  }
  ~ScratchDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when the folder is already gone
    // or cannot be removed.
    std::filesystem::remove_all(path_, ec);
  }
  // Copying is deleted so that only one object ever removes the folder.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // file only joins the folder path and the name with a slash; it does not create the file or
  // check that it exists.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vdn::test
