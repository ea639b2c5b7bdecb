// A small parameter set for the tests of the generic set and its XML: values kept in maps by
// tag, and a count of deriveParams calls.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "farmsystem/params/woldparam.h"

namespace vdn::testing {

class TToySet : public TParameterSet {
 public:
  TToySet() { initialise(nullptr); }
  explicit TToySet(TToySet* parent) : TParameterSet(parent) { initialise(parent); }
  std::unique_ptr<TParameterSet> makeChild() override { return std::make_unique<TToySet>(this); }
  std::unique_ptr<TParameterSet> makeRoot() const override { return std::make_unique<TToySet>(); }
  void deriveParams() override { ++derived; }

  std::map<std::string, float> reals;
  std::map<std::string, int> ints;
  std::map<std::string, bool> bools;
  std::map<std::string, std::string> texts;
  int derived = 0;

 protected:
  void defineEntries() override {
    defineParameters("name", btyString);
    defineParameters("count", btyInt4);
    defineParameters("flag", btyBool);
    defineParameters("k-v-1:25", btySingle);
    defineParameters("k-q-leaf;stem-1:3", btySingle);
    defineParameters("k-i-1:4", btySingle);
  }
  static std::string key(const TStringArray& tags) {
    std::string k;
    for (const auto& t : tags) k += (k.empty() ? "" : "-") + t;
    return k;
  }
  float getRealParam(const TStringArray& t) const override { return get(reals, t, 0.0f); }
  int getIntParam(const TStringArray& t) const override { return get(ints, t, 0); }
  bool getBoolParam(const TStringArray& t) const override { return get(bools, t, false); }
  std::string getTextParam(const TStringArray& t) const override {
    return get(texts, t, std::string());
  }
  void setRealParam(const TStringArray& t, float v) override { reals[key(t)] = v; }
  void setIntParam(const TStringArray& t, int v) override { ints[key(t)] = v; }
  void setBoolParam(const TStringArray& t, bool v) override { bools[key(t)] = v; }
  void setTextParam(const TStringArray& t, const std::string& v) override { texts[key(t)] = v; }

 private:
  template <class M, class V>
  static V get(const M& m, const TStringArray& t, V def) {
    const auto it = m.find(key(t));
    return it == m.end() ? def : it->second;
  }
};

}  // namespace vdn::testing
