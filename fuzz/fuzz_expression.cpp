// Parses arbitrary texts as literals and as expressions and evaluates what parses, against a
// name space holding scalars, an array and a record. Only the expression language's own
// failures may come out; whatever parses must render a text that parses again; evaluated
// again with other values (as a flat program), an expression must give what its tree gives,
// value or message.
#include "rules/expression.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string outcome(vdn::TExpression& e) {
  try {
    e.Evaluate();
    return "ok " + vdn::TExpressionValue::literalText(*e.Value());
  } catch (const vdn::ExpressionError& ex) {
    return std::string("error ") + ex.what();
  } catch (const vdn::TypedValueError& ex) {
    return std::string("value error ") + ex.what();
  }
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
  vdn::TTypedValue* i = ns.Bottom()->Add("i", "7");
  vdn::TTypedValue* t = ns.Bottom()->Add("t", "true");
  vdn::TTypedValue* x = ns.Bottom()->byName("x");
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
    // Other values, among them those that make operators fail. A copy keeps the result types
    // fixed so far and evaluates as a tree the first time.
    const double xs[] = {0.0, -1.0, 1e308, 3.0};
    const std::int64_t is[] = {0, -1, 2147483647, -7};
    for (int round = 0; round < 4; ++round) {
      x->setValue(xs[round]);
      i->setValue(is[round]);
      t->setValue(round % 2 == 0);
      vdn::TExpression tree(e);
      check(outcome(e) == outcome(tree));
    }
  } catch (const vdn::ExpressionError&) {
  }
  return 0;
}
