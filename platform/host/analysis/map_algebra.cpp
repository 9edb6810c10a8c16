/*
 * Parses and evaluates map algebra expressions over rasters of doubles. A Parser builds a tree of
 * Nodes by recursive descent. It records each distinct bracketed raster name in the expression's
 * names_ in order of first use, and each raster node keeps its index there. Evaluation binds one
 * array of cells per name, splits the cells into chunks of 2048 shared among threads, and has the
 * root evaluate each chunk one whole operation at a time, in scratch stretches sized once by
 * Scratch(). A void is NaN: it spreads through arithmetic and comparisons, and a NaN condition
 * gives NaN.
 */
#include "platform/host/analysis/map_algebra.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwctype>

#include "platform/com/parallel.h"

namespace velk::host::analysis {

namespace {

enum class Op {
  Number,
  Raster,
  Neg,
  Add,
  Sub,
  Mul,
  Div,
  Lt,
  Le,
  Gt,
  Ge,
  Eq,
  Ne,
  SetNull,
  Con,
  IsNull
};

// Each character outside ASCII becomes '?', so error messages stay plain narrow text.
std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

struct MapAlgebraExpression::Node {
  Op op = Op::Number;
  double value = 0.0;
  std::size_t input = 0;  // index into names_ for Op::Raster
  std::vector<std::unique_ptr<Node>> args;

  // The stretches of n cells that EvalBlock needs beside its output.
  // Operand k > 0 goes into stretch k - 1 and works in those after it.
  std::size_t Scratch() const {
    // A node holds all operands but the first at once, so a node with two or three operands needs
    // one or two stretches. Operand k's own work starts after the k stretches before it. Example:
    // con(a < b, x, y) needs 2 at its own level, and the comparison at k = 0 needs 0 + 1, so 2 in
    // all.
    std::size_t need = args.size() > 1 ? args.size() - 1 : 0;
    for (std::size_t k = 0; k < args.size(); ++k) need = std::max(need, k + args[k]->Scratch());
    return need;
  }

  // The cells start .. start + n - 1 into out, a whole stretch per operation (no operation has
  // side effects, so both branches of a choice are worked out and then picked from per cell).
  // scratch: Scratch() stretches of n cells.
  void EvalBlock(const std::vector<const double*>& in, std::size_t start, std::size_t n,
                 double* out, double* scratch) const {
    switch (op) {
      case Op::Number: std::fill(out, out + n, value); return;
      case Op::Raster: std::copy(in[input] + start, in[input] + start + n, out); return;
      // One-operand nodes work in out itself and hand all of scratch to their operand.
      case Op::IsNull:
        args[0]->EvalBlock(in, start, n, out, scratch);
        for (std::size_t i = 0; i < n; ++i) out[i] = std::isnan(out[i]) ? 1.0 : 0.0;
        return;
      case Op::Neg:
        args[0]->EvalBlock(in, start, n, out, scratch);
        for (std::size_t i = 0; i < n; ++i) out[i] = -out[i];
        return;
      default: break;
    }
    // The second operand in the first scratch stretch, the third in the second; each
    // operand's own work in the stretches after them.
    double* b = scratch;
    // The first operand lands in out and may use every scratch stretch, since nothing is held yet.
    // The second then works past its own stretch.
    args[0]->EvalBlock(in, start, n, out, scratch);
    args[1]->EvalBlock(in, start, n, b, scratch + n);
    switch (op) {
      // A condition that is NaN or non-zero gives NaN; only a zero condition passes the second
      // operand through. Example: setnull([a] > 5, [a]) gives NaN where a = 7 and 3 where a = 3.
      case Op::SetNull:
        for (std::size_t i = 0; i < n; ++i)
          out[i] = std::isnan(out[i]) || out[i] != 0.0 ? NAN : b[i];
        return;
      // The third operand goes in the second stretch, with its own work from the third on. A NaN
      // condition gives NaN; otherwise a non-zero condition picks the second operand and zero
      // picks the third.
      case Op::Con: {
        double* c = scratch + n;
        args[2]->EvalBlock(in, start, n, c, scratch + 2 * n);
        for (std::size_t i = 0; i < n; ++i)
          out[i] = std::isnan(out[i]) ? NAN : out[i] != 0.0 ? b[i] : c[i];
        return;
      }
      default: break;
    }
    // Either operand being NaN makes the cell NaN before f runs, so a comparison with a void gives
    // NaN, not 0.
    auto combine = [&](auto f) {
      for (std::size_t i = 0; i < n; ++i)
        out[i] = std::isnan(out[i]) || std::isnan(b[i]) ? NAN : f(out[i], b[i]);
    };
    switch (op) {
      case Op::Add: combine([](double x, double y) { return x + y; }); return;
      case Op::Sub: combine([](double x, double y) { return x - y; }); return;
      case Op::Mul: combine([](double x, double y) { return x * y; }); return;
      // Division by zero gives NaN rather than an infinity.
      case Op::Div: combine([](double x, double y) { return y == 0.0 ? NAN : x / y; }); return;
      case Op::Lt: combine([](double x, double y) { return double(x < y); }); return;
      case Op::Le: combine([](double x, double y) { return double(x <= y); }); return;
      case Op::Gt: combine([](double x, double y) { return double(x > y); }); return;
      case Op::Ge: combine([](double x, double y) { return double(x >= y); }); return;
      case Op::Eq: combine([](double x, double y) { return double(x == y); }); return;
      case Op::Ne: combine([](double x, double y) { return double(x != y); }); return;
      default: std::fill(out, out + n, NAN); return;
    }
  }
};

namespace {

using NodePtr = std::unique_ptr<MapAlgebraExpression::Node>;

// Precedence runs from loose to tight: one comparison, then sums, products, unary minus and
// primaries. The parser appends the raster names it meets to the names vector it is given.
class Parser {
 public:
  Parser(const std::wstring& text, std::vector<std::wstring>& names) : s_(text), names_(names) {}

  // The expression's tree, or null with the reason in *error.
  NodePtr Parse(std::string* error) {
    NodePtr n = Comparison();
    Skip();
    // Text left after a whole expression is a fault; for example, 'a < b < c' stops at the second
    // '<'.
    if (pos_ != s_.size()) Fail("unexpected '" + Narrow(s_.substr(pos_, 1)) + "'");
    if (!error_.empty()) {
      *error = error_;
      return nullptr;
    }
    return n;
  }

 private:
  // Keeps the first fault and skips the rest of the text, so that the descent unwinds through
  // its callers' ordinary paths; the node returned stands in for the part not read.
  NodePtr Fail(const std::string& why) {
    // Only the first fault is kept, and its position is counted from 1.
    if (error_.empty())
      error_ =
          "map algebra: " + why + " at " + std::to_string(pos_ + 1) + " in \"" + Narrow(s_) + "\"";
    // Jumping to the end makes every later Take fail and Primary fail at once, so callers unwind
    // along their ordinary paths without reading further.
    pos_ = s_.size();
    return std::make_unique<MapAlgebraExpression::Node>();
  }
  void Skip() {
    while (pos_ < s_.size() && std::iswspace(s_[pos_])) ++pos_;
  }
  bool Take(const wchar_t* token) {
    Skip();
    const std::wstring t(token);
    // At the end of the text, compare sees an empty substring, which never equals a non-empty
    // token.
    if (s_.compare(pos_, t.size(), t) != 0) return false;
    pos_ += t.size();
    return true;
  }
  void Expect(const wchar_t* token) {
    if (!Take(token)) Fail("expected '" + Narrow(token) + "'");
  }
  static NodePtr Make(Op op, std::vector<NodePtr> args) {
    auto n = std::make_unique<MapAlgebraExpression::Node>();
    n->op = op;
    n->args = std::move(args);
    return n;
  }
  static NodePtr Binary(Op op, NodePtr a, NodePtr b) {
    std::vector<NodePtr> args;
    args.push_back(std::move(a));
    args.push_back(std::move(b));
    return Make(op, std::move(args));
  }

  NodePtr Comparison() {
    NodePtr left = Sum();
    struct {
      const wchar_t* token;
      Op op;
    } const ops[] = {{L"<=", Op::Le}, {L">=", Op::Ge}, {L"<>", Op::Ne}, {L"!=", Op::Ne},
                     {L"==", Op::Eq}, {L"<", Op::Lt},  {L">", Op::Gt}};
    // At most one operator is taken, so comparisons do not chain.
    for (const auto& o : ops)
      if (Take(o.token)) return Binary(o.op, std::move(left), Sum());
    return left;
  }
  NodePtr Sum() {
    NodePtr n = Product();
    // Left-associative: a - b - c is (a - b) - c.
    for (;;) {
      if (Take(L"+"))
        n = Binary(Op::Add, std::move(n), Product());
      else if (Take(L"-"))
        n = Binary(Op::Sub, std::move(n), Product());
      else
        return n;
    }
  }
  NodePtr Product() {
    NodePtr n = Unary();
    for (;;) {
      if (Take(L"*"))
        n = Binary(Op::Mul, std::move(n), Unary());
      else if (Take(L"/"))
        n = Binary(Op::Div, std::move(n), Unary());
      else
        return n;
    }
  }
  NodePtr Unary() {
    // Unary minus binds tighter than * and /, so -a * b is (-a) * b, and it nests, so --a is a.
    if (Take(L"-")) {
      std::vector<NodePtr> args;
      args.push_back(Unary());
      return Make(Op::Neg, std::move(args));
    }
    return Primary();
  }
  NodePtr Primary() {
    Skip();
    if (pos_ >= s_.size()) return Fail("the expression ends too soon");
    if (Take(L"(")) {
      NodePtr n = Comparison();
      Expect(L")");
      return n;
    }
    if (Take(L"[")) {
      // Everything up to the next ']' is the name, spaces included.
      const std::size_t end = s_.find(L']', pos_);
      if (end == std::wstring::npos) return Fail("a raster name without ']'");
      std::wstring name = s_.substr(pos_, end - pos_);
      if (name.empty()) return Fail("an empty raster name");
      pos_ = end + 1;
      auto n = std::make_unique<MapAlgebraExpression::Node>();
      n->op = Op::Raster;
      std::size_t k = 0;
      while (k < names_.size() && names_[k] != name) ++k;
      if (k == names_.size()) names_.push_back(name);
      n->input = k;
      return n;
    }
    const wchar_t c = s_[pos_];
    // A leading minus never reaches here, because Unary has already taken it.
    if (std::iswdigit(c) || c == L'.') {
      // Full precision, whatever the process's locale.
      std::string digits;
      std::size_t p = pos_;
      // A sign is collected only right after an exponent mark. from_chars must then consume every
      // collected character, so '1.2.3' and '1e' fail.
      while (p < s_.size() &&
             (std::iswdigit(s_[p]) || s_[p] == L'.' || s_[p] == L'e' || s_[p] == L'E' ||
              ((s_[p] == L'+' || s_[p] == L'-') && p > pos_ &&
               (s_[p - 1] == L'e' || s_[p - 1] == L'E'))))
        digits += static_cast<char>(s_[p++]);
      double v = 0.0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
      if (ec != std::errc() || end != digits.data() + digits.size())
        return Fail("a malformed number");
      pos_ = p;
      auto n = std::make_unique<MapAlgebraExpression::Node>();
      n->value = v;
      return n;
    }
    if (std::iswalpha(c)) {
      std::wstring word;
      // Function names are matched case-insensitively, and the word runs over letters and digits
      // alike.
      while (pos_ < s_.size() && std::iswalnum(s_[pos_]))
        word += static_cast<wchar_t>(std::towlower(s_[pos_++]));
      struct {
        const wchar_t* name;
        Op op;
        std::size_t arity;
      } const functions[] = {
          {L"setnull", Op::SetNull, 2}, {L"con", Op::Con, 3}, {L"isnull", Op::IsNull, 1}};
      for (const auto& f : functions) {
        if (word != f.name) continue;
        Expect(L"(");
        std::vector<NodePtr> args;
        // Each argument is a whole comparison, and the arity is fixed, so a missing or extra comma
        // fails at Expect.
        for (std::size_t k = 0; k < f.arity; ++k) {
          if (k) Expect(L",");
          args.push_back(Comparison());
        }
        Expect(L")");
        return Make(f.op, std::move(args));
      }
      return Fail("unknown function '" + Narrow(word) + "'");
    }
    return Fail("unexpected '" + Narrow(s_.substr(pos_, 1)) + "'");
  }

  const std::wstring& s_;
  std::vector<std::wstring>& names_;
  std::size_t pos_ = 0;
  std::string error_;  // the first fault met
};

}  // namespace

MapAlgebraExpression::MapAlgebraExpression() = default;

MapAlgebraParseResult MapAlgebraExpression::Parse(const std::wstring& text) {
  MapAlgebraParseResult result;
  MapAlgebraExpression expression;
  // The parser fills the expression's names_. A failed parse leaves result.expression unset, with
  // the reason in result.error.
  expression.root_ = Parser(text, expression.names_).Parse(&result.error);
  if (expression.root_) result.expression = std::move(expression);
  return result;
}
MapAlgebraExpression::~MapAlgebraExpression() = default;
MapAlgebraExpression::MapAlgebraExpression(MapAlgebraExpression&&) noexcept = default;
MapAlgebraExpression& MapAlgebraExpression::operator=(MapAlgebraExpression&&) noexcept = default;

MapAlgebraResult MapAlgebraExpression::Evaluate(const std::map<std::wstring, const double*>& inputs,
                                                std::size_t cells,
                                                const MapAlgebraOptions& options) const {
  MapAlgebraResult result;
  std::vector<const double*> in;
  // Inputs are gathered in names_ order, so in[k] matches a Raster node's input k.
  for (const auto& name : names_) {
    auto it = inputs.find(name);
    if (it == inputs.end() || !it->second) {
      result.error = "map algebra: no raster bound to [" + Narrow(name) + "]";
      return result;
    }
    in.push_back(it->second);
  }
  result.values.resize(cells);
  result.error = EvaluateInto(in, cells, result.values.data(), options);
  // On a fault the values are cleared, so a caller gets either every cell or none.
  if (!result.error.empty()) result.values.clear();
  return result;
}

std::string MapAlgebraExpression::EvaluateInto(const std::vector<const double*>& inputs,
                                               std::size_t cells, double* out,
                                               const MapAlgebraOptions& options) const {
  // Inputs are positional in names_ order; any extra inputs are ignored.
  if (inputs.size() < names_.size()) return "map algebra: fewer rasters than the expression names";
  for (const double* p : inputs)
    if (!p) return "map algebra: a raster without cells";
  // Stretches short enough for an operation's operands to stay in the cache.
  constexpr std::size_t kChunk = 2048;
  // Example: 5000 cells give 3 chunks, the last of 904 cells.
  const int chunks = static_cast<int>((cells + kChunk - 1) / kChunk);
  const std::size_t scratchStretches = root_->Scratch();
  ForEachRowBand(chunks, ThreadCount(options.threads, chunks, 16), [&](int first, int last) {
    // Each band of chunks gets its own scratch and writes only its own stretch of out, so threads
    // share no memory they write to.
    std::vector<double> scratch(scratchStretches * kChunk);
    // The last band is clipped to cells, since last * kChunk may pass the end.
    const std::size_t end = std::min(cells, static_cast<std::size_t>(last) * kChunk);
    for (std::size_t i = static_cast<std::size_t>(first) * kChunk; i < end; i += kChunk) {
      const std::size_t n = std::min(kChunk, end - i);
      root_->EvalBlock(inputs, i, n, out + i, scratch.data());
    }
  });
  return {};
}

}  // namespace velk::host::analysis
