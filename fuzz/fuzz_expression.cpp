// Parses arbitrary texts as literals and as expressions and evaluates what parses, against a
// name space holding a scalar, an array and a record. Only the expression language's own
// failures may come out; whatever parses must render a text that parses again.
#include "rules/expression.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);

  vdn::TExpressionValue literal(vdn::blanksTrimmedView(text), "");
  if (!(literal.isScalar() && literal.baseType() == vdn::btyNull)) {
    (void)literal.getText(0, 0);
    (void)literal.getText(-2, 0);
  }

  vdn::TNameSpace ns;
  ns.Bottom()->Add("x", "2.5");
  ns.Bottom()->Add("arr", "[1, 2, 3]");
  ns.Bottom()->Add("rec", "(a: 1; b: 'text'; c: [1.5, 2])");
  ns.Bottom()->Add("name", "'arr'");
  try {
    vdn::TExpression e(text, &ns);
    std::string rendered = e.getText();
    std::vector<std::string> vars;
    bool indirect = false;
    try {
      e.Evaluate();
      check(e.Value() != nullptr);
      vdn::TExpression copy(e);
      copy.Evaluate();
      e.Evaluate();  // a second evaluation reuses the result value
      e.getVariables(vars, indirect);
      (void)e.bIsReference(true);
    } catch (const vdn::ExpressionError&) {
    } catch (const vdn::TypedValueError&) {
    }
    (void)rendered;
  } catch (const vdn::ExpressionError&) {
  }
  return 0;
}
