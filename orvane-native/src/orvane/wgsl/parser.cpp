// The WGSL parser: one function per grammar rule, each returning false after recording the first
// error, so a failure unwinds without exceptions. Expressions are parsed by precedence climbing
// and accept a little more than WGSL does (mixing '&' with '+' without parentheses, chained
// comparisons): the GPU compiler rejects those, so no module that compiles reflects differently
// for it. Every cycle of the grammar passes through one of three counted rules, so nesting is
// capped at kMaxNesting levels whatever the construct: a statement (blocks, loop, for, while,
// if/else, switch clauses and continuing all hold statements), an expression (parentheses, indices,
// call and template arguments, attribute arguments) and a prefix operator.
#include "orvane/wgsl/parser.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <utility>

#include "orvane/wgsl/lexer.h"

namespace orvane::wgsl {

namespace {

// Turns the token list into a Module. The Module records each global declaration (its kind, name
// and type text, the group and binding of a var, and struct members with their align and size)
// and, for each function, its stage and the free names its body uses. parse() tokenizes the source
// and hands the tokens to one Parser, whose pos_ walks them. Every parse_ method returns false
// once error_at has stored the first error, and run() turns that into a failure. A stack of scopes
// tracks parameters and locals as a body is parsed, so note_use can skip the names they explain,
// and Unrecorded turns recording off inside attributes and types.
constexpr std::array<std::string_view, 26> kKeywords = {
    "alias",    "break",    "case",   "const",  "const_assert", "continue", "continuing", "default", "diagnostic",
    "discard",  "else",     "enable", "false",  "fn",           "for",      "if",         "let",     "loop",
    "override", "requires", "return", "struct", "switch",       "true",     "var",        "while"};

// Keywords come from the lexer as Ident tokens, so a name is compared against this list. The name
// "_" is refused separately in expect_name.
bool is_keyword(std::string_view name) {
    return std::find(kKeywords.begin(), kKeywords.end(), name) != kKeywords.end();
}

// The lexer emits ">>=" and "<<=" as single Punct tokens, so each entry is matched as one whole
// token.
constexpr std::array<std::string_view, 10> kCompoundAssignments = {
    "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", ">>=", "<<="};

// Binding strength of a binary operator, 0 when the token is none.
int binary_precedence(const Token& token) {
    // Marked template brackets are TemplateStart and TemplateEnd tokens rather than Punct, so they
    // return 0 and end an expression instead of reading as '<' or '>'. Higher values bind tighter.
    if (token.kind != TokenKind::Punct) return 0;
    const std::string_view op = token.text;
    if (op == "||") return 1;
    if (op == "&&") return 2;
    if (op == "|") return 3;
    if (op == "^") return 4;
    if (op == "&") return 5;
    if (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=") return 6;
    if (op == "<<" || op == ">>") return 7;
    if (op == "+" || op == "-") return 8;
    if (op == "*" || op == "/" || op == "%") return 9;
    return 0;
}

struct Attribute {
    std::string_view name;
    std::optional<uint32_t> value;  // the argument, when there is exactly one and it is an integer literal
    bool has_arguments = false;
};

class Parser {
public:
    // Only a reference to the tokens is kept, so the vector must outlive the parser; parse() keeps
    // it alive for the whole run.
    Parser(std::string_view source, const std::vector<Token>& tokens) : source_(source), tokens_(tokens) {}

    // run moves module_ out, so it is meant to be called once.
    Result<Module> run() {
        if (!parse_module()) return fail(error_);
        return std::move(module_);
    }

private:
    // ---- token access -----------------------------------------------------------------------

    const Token& peek(size_t ahead = 0) const { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }
    // peek clamps to the last token, which tokenize always makes End. advance never moves past it
    // either, so any loop that stops on End, or on an unexpected token, cannot run off the vector.
    const Token& advance() {
        const Token& token = peek();
        if (pos_ + 1 < tokens_.size()) ++pos_;
        return token;
    }
    // Punctuation or identifier (keywords included) with this exact text.
    bool is(std::string_view text, size_t ahead = 0) const {
        const Token& token = peek(ahead);
        // Keywords and names are both Ident tokens, so is("fn") finds keywords. Numbers and
        // template brackets never match.
        return (token.kind == TokenKind::Punct || token.kind == TokenKind::Ident) && token.text == text;
    }
    bool is_kind(TokenKind kind) const { return peek().kind == kind; }
    bool accept(std::string_view text) {
        if (!is(text)) return false;
        advance();
        return true;
    }

    bool error_at(const Token& token, std::string_view expected) {
        // Only the first error is kept. Callers that fail later while unwinding leave it as it is,
        // and the false result lets them write `return error_at(...)`.
        if (error_.empty()) {
            std::string found =
                token.kind == TokenKind::End ? "the end of the source" : "'" + std::string(token.text) + "'";
            error_ =
                line_column(source_, token.offset) + ": expected " + std::string(expected) + " (found " + found + ")";
        }
        return false;
    }
    bool expect(std::string_view text, std::string_view expected) {
        if (accept(text)) return true;
        return error_at(peek(), expected);
    }
    bool expect_kind(TokenKind kind, std::string_view expected) {
        if (!is_kind(kind)) return error_at(peek(), expected);
        advance();
        return true;
    }
    // A name being declared: an identifier that is not a keyword.
    bool expect_name(std::string_view& name, std::string_view expected) {
        const Token& token = peek();
        // The name being declared must be an identifier other than a keyword or "_". On success it
        // is taken and the token consumed.
        if (token.kind != TokenKind::Ident || is_keyword(token.text) || token.text == "_") {
            return error_at(token, expected);
        }
        name = token.text;
        advance();
        return true;
    }

    // Counts one level of nesting for as long as it lives.
    class Nesting {
    public:
        // The count goes up before ok() is asked and comes down in the destructor, so every return
        // path restores depth_, failed ones included.
        explicit Nesting(Parser& parser) : parser_(parser) { ++parser_.depth_; }
        ~Nesting() { --parser_.depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        bool ok() const {
            if (parser_.depth_ <= kMaxNesting) return true;
            if (parser_.error_.empty()) {
                parser_.error_ = line_column(parser_.source_, parser_.peek().offset) +
                                 ": the code nests too deeply (more than " + std::to_string(kMaxNesting) + " levels)";
            }
            return false;
        }

    private:
        Parser& parser_;
    };

    // ---- scopes and uses --------------------------------------------------------------------

    void open_scope() { scopes_.push_back(locals_.size()); }
    void close_scope() {
        // Each name declared since this scope opened loses one count. A name is erased only at
        // zero, so with an outer and an inner `x`, closing the inner scope leaves the count at 1
        // and `x` still local.
        for (size_t i = scopes_.back(); i < locals_.size(); ++i) {
            if (--local_counts_[locals_[i]] == 0) local_counts_.erase(locals_[i]);
        }
        locals_.resize(scopes_.back());
        scopes_.pop_back();
    }
    void declare_local(std::string_view name) {
        locals_.push_back(name);
        ++local_counts_[name];
    }
    // A count per name rather than a search of the list, so a body with many locals stays linear.
    bool is_local(std::string_view name) const { return local_counts_.contains(name); }
    // A use of `name` inside a function body, unless a local explains it.
    void note_use(std::string_view name) {
        // A name is recorded only inside a function body, only while recording is on, and only
        // when no parameter or local has that name. Initializers at module level record nothing
        // because function_ is kNoFunction there. Duplicates are removed when the function ends.
        if (function_ != kNoFunction && recording_ && !is_local(name)) {
            module_.functions[function_].free_names.push_back(name);
        }
    }

    // Turns use recording off for its lifetime (attributes and types never use resources).
    class Unrecorded {
    public:
        // The earlier value is saved and later restored, so a nested Unrecorded puts back false
        // and not true.
        explicit Unrecorded(Parser& parser) : parser_(parser), saved_(std::exchange(parser.recording_, false)) {}
        ~Unrecorded() { parser_.recording_ = saved_; }
        Unrecorded(const Unrecorded&) = delete;
        Unrecorded& operator=(const Unrecorded&) = delete;

    private:
        Parser& parser_;
        bool saved_;
    };

    // ---- module -----------------------------------------------------------------------------

    bool parse_module() {
        // Directives must all come first. A later "enable" reaches parse_global_declaration and
        // fails as "a declaration". "diagnostic" is taken as a directive only when '(' follows it.
        while (is("enable") || is("requires") || (is("diagnostic") && is("(", 1))) {
            if (!parse_directive()) return false;
        }
        while (!is_kind(TokenKind::End)) {
            if (!parse_global_declaration()) return false;
        }
        return true;
    }

    bool parse_directive() {
        if (accept("diagnostic")) {
            Unrecorded quiet(*this);
            if (!parse_arguments()) return false;
            return expect(";", "';' after the diagnostic directive");
        }
        // "enable" and "requires" take a comma list of names. A trailing comma is allowed, and so
        // is an empty list before the ';'.
        advance();  // enable, requires
        do {
            if (is(";")) break;  // trailing comma
            if (!expect_kind(TokenKind::Ident, "an extension name")) return false;
        } while (accept(","));
        return expect(";", "';' after the directive");
    }

    bool parse_global_declaration() {
        // A lone ';' at module level is accepted as an empty declaration.
        if (accept(";")) return true;
        std::vector<Attribute> attributes;
        if (!parse_attributes(attributes)) return false;
        if (is("var")) {
            GlobalDecl declaration{.kind = DeclKind::Var};
            // Only @group and @binding are read here, and each must have exactly one integer
            // literal. "@group(0) @binding(1) var<uniform> u: U;" gives group 0, binding 1,
            // address space "uniform" and type "U".
            for (const Attribute& attribute : attributes) {
                if (attribute.name != "group" && attribute.name != "binding") continue;
                if (!attribute.value) {
                    return error_at(peek(), "@" + std::string(attribute.name) + " to hold one integer literal");
                }
                (attribute.name == "group" ? declaration.group : declaration.binding) = attribute.value;
            }
            if (!parse_variable_declaration(declaration.name, &declaration.address_space, &declaration.type)) {
                return false;
            }
            module_.globals.push_back(declaration);
            return expect(";", "';' after the variable declaration");
        }
        if (accept("override")) {
            GlobalDecl declaration{.kind = DeclKind::Override};
            if (!parse_typed_name(declaration.name, &declaration.type)) return false;
            // The override's initializer is parsed for syntax only, and nothing from it is stored.
            if (accept("=") && !parse_expression()) return false;
            module_.globals.push_back(declaration);
            return expect(";", "';' after the override declaration");
        }
        // Attributes may only lead to var, override or fn, so an attributed const, alias, struct
        // or const_assert fails here.
        if (!attributes.empty() && !is("fn")) return error_at(peek(), "'var', 'override' or 'fn' after attributes");
        if (accept("const")) {
            GlobalDecl declaration{.kind = DeclKind::Const};
            if (!parse_typed_name(declaration.name, &declaration.type)) return false;
            if (!expect("=", "'=' and the constant's value") || !parse_expression()) return false;
            module_.globals.push_back(declaration);
            return expect(";", "';' after the constant declaration");
        }
        if (accept("alias")) {
            GlobalDecl declaration{.kind = DeclKind::Alias};
            if (!expect_name(declaration.name, "the alias name")) return false;
            if (!expect("=", "'=' after the alias name") || !parse_type(&declaration.type)) return false;
            module_.globals.push_back(declaration);
            return expect(";", "';' after the alias declaration");
        }
        if (accept("const_assert")) {
            if (!parse_expression()) return false;
            // A const_assert is recorded with its kind alone, with no name or type.
            module_.globals.push_back({.kind = DeclKind::ConstAssert});
            return expect(";", "';' after the assertion");
        }
        if (accept("struct")) return parse_struct();
        if (accept("fn")) return parse_function(attributes);
        return error_at(peek(), "a declaration");
    }

    // 'var' [template list] name [: type] [= initializer]; the name is declared by the caller.
    bool parse_variable_declaration(std::string_view& name, std::string_view* address_space = nullptr,
                                    std::string_view* type = nullptr) {
        advance();  // var
        if (is_kind(TokenKind::TemplateStart)) {
            Unrecorded quiet(*this);
            // The address space is the first template argument when it is an identifier:
            // "var<storage, read_write>" gives "storage". Locals pass no pointer, so theirs is not
            // kept.
            if (address_space != nullptr && peek(1).kind == TokenKind::Ident) *address_space = peek(1).text;
            if (!parse_template_list()) return false;
        }
        if (!parse_typed_name(name, type)) return false;
        // The initializer is parsed before the caller declares the name, so it still resolves to
        // any outer namesake.
        if (accept("=")) return parse_expression();
        return true;
    }

    bool parse_typed_name(std::string_view& name, std::string_view* type = nullptr) {
        if (!expect_name(name, "a name")) return false;
        if (accept(":")) return parse_type(type);
        return true;
    }

    // A type; its source text from the name to the last '>' goes to `text` when given.
    bool parse_type(std::string_view* text = nullptr) {
        Unrecorded quiet(*this);
        // The type text runs from the first token's offset to the end of the last consumed token,
        // spaces included: "array<vec4<f32>, 4>" is kept whole. pos_ - 1 is valid because
        // expect_name has consumed at least the name.
        const size_t first = pos_;
        std::string_view name;
        if (!expect_name(name, "a type")) return false;
        if (is_kind(TokenKind::TemplateStart) && !parse_template_list()) return false;
        if (text != nullptr) {
            const Token& last = tokens_[pos_ - 1];
            *text = source_.substr(tokens_[first].offset, last.offset + last.text.size() - tokens_[first].offset);
        }
        return true;
    }

    bool parse_struct() {
        GlobalDecl declaration{.kind = DeclKind::Struct};
        if (!expect_name(declaration.name, "the structure name")) return false;
        if (!expect("{", "'{' to open the structure")) return false;
        // A trailing comma before '}' is accepted, because the loop breaks on '}' before asking
        // for a member.
        do {
            if (is("}")) break;
            std::vector<Attribute> attributes;
            StructMember member;
            if (!parse_attributes(attributes) || !expect_name(member.name, "a member name")) return false;
            if (!expect(":", "':' and the member's type") || !parse_type(&member.type)) return false;
            for (const Attribute& attribute : attributes) {
                // align and size are set only from a single integer literal. Any other form of
                // argument leaves them empty.
                if (attribute.name == "align") member.align = attribute.value;
                if (attribute.name == "size") member.size = attribute.value;
            }
            declaration.members.push_back(member);
        } while (accept(","));
        module_.globals.push_back(declaration);
        return expect("}", "'}' or ',' in the structure");
    }

    bool parse_function(const std::vector<Attribute>& attributes) {
        FunctionDecl function;
        // When more than one stage attribute is given, the last one wins.
        for (const Attribute& attribute : attributes) {
            if (attribute.name == "vertex") function.stage = Stage::Vertex;
            if (attribute.name == "fragment") function.stage = Stage::Fragment;
            if (attribute.name == "compute") function.stage = Stage::Compute;
        }
        if (!expect_name(function.name, "the function name")) return false;
        // The function is pushed before its body is parsed, so function_ is a valid index while
        // note_use records into it.
        module_.functions.push_back(std::move(function));
        function_ = module_.functions.size() - 1;
        // Parameters get a scope of their own, and parse_compound opens another for the body, so a
        // body local can shadow a parameter.
        open_scope();
        if (!expect("(", "'(' to open the parameter list")) return false;
        do {
            if (is(")")) break;
            std::vector<Attribute> parameter_attributes;
            std::string_view parameter;
            if (!parse_attributes(parameter_attributes) || !expect_name(parameter, "a parameter name")) return false;
            if (!expect(":", "':' and the parameter's type") || !parse_type()) return false;
            declare_local(parameter);
        } while (accept(","));
        if (!expect(")", "')' or ',' in the parameter list")) return false;
        if (accept("->")) {
            std::vector<Attribute> result_attributes;
            if (!parse_attributes(result_attributes) || !parse_type()) return false;
        }
        if (!parse_compound()) return false;
        close_scope();
        std::vector<std::string_view>& names = module_.functions[function_].free_names;
        // Sorting and unique leave each free name once, in sorted order.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        // Resetting function_ stops note_use from recording in the module-level declarations that
        // follow.
        function_ = kNoFunction;
        return true;
    }

    // ---- attributes and lists ---------------------------------------------------------------

    bool parse_attributes(std::vector<Attribute>& attributes) {
        Unrecorded quiet(*this);
        while (accept("@")) {
            Attribute attribute;
            if (!is_kind(TokenKind::Ident)) return error_at(peek(), "an attribute name after '@'");
            attribute.name = advance().text;
            if (is("(")) {
                attribute.has_arguments = true;
                const Token& first = peek(1);
                // "Single" means exactly one Int argument, with an optional trailing comma. So
                // "@binding(2)" and "@binding(2,)" give 2, while "@binding(1+1)" gives no value,
                // which a var's @group or @binding then turns into an error. `first` stays valid
                // because tokens_ never changes.
                const bool single = first.kind == TokenKind::Int && (is(")", 2) || (is(",", 2) && is(")", 3)));
                if (!parse_arguments()) return false;
                if (single) {
                    attribute.value = integer_literal_value(first.text);
                    // An integer literal that does not fit in 32 bits is an error at that literal,
                    // whatever the attribute.
                    if (!attribute.value) return error_at(first, "an integer that fits in 32 bits");
                }
            }
            attributes.push_back(attribute);
        }
        return true;
    }

    // '(' [expression {',' expression} [',']] ')'
    bool parse_arguments() {
        if (!expect("(", "'('")) return false;
        do {
            if (is(")")) break;
            if (!parse_expression()) return false;
        } while (accept(","));
        return expect(")", "')' or ',' in the argument list");
    }

    // TemplateStart expression {',' expression} [','] TemplateEnd
    bool parse_template_list() {
        // The arguments are parsed as expressions, so a type name is an identifier primary and a
        // nested "vec4<f32>" is handled by parse_primary's own template check.
        advance();  // <
        do {
            if (is_kind(TokenKind::TemplateEnd)) break;
            if (!parse_expression()) return false;
        } while (accept(","));
        return expect_kind(TokenKind::TemplateEnd, "'>' or ',' in the template list");
    }

    // ---- statements -------------------------------------------------------------------------

    bool parse_compound() {
        std::vector<Attribute> attributes;
        if (!parse_attributes(attributes)) return false;
        if (!expect("{", "'{' to open a block")) return false;
        open_scope();
        while (!is("}")) {
            // Stopping on End is needed because advance stays on End, so the loop would otherwise
            // spin on it.
            if (is_kind(TokenKind::End)) return error_at(peek(), "'}' to close the block");
            if (!parse_statement()) return false;
        }
        advance();
        close_scope();
        return true;
    }

    bool parse_statement() {
        Nesting nesting(*this);
        if (!nesting.ok()) return false;
        if (is("@")) {
            std::vector<Attribute> attributes;
            // Statement attributes are parsed and then discarded.
            if (!parse_attributes(attributes)) return false;
        }
        if (accept(";")) return true;
        if (is("{")) return parse_compound();
        if (accept("return")) {
            if (!is(";") && !parse_expression()) return false;
            return expect(";", "';' after the return statement");
        }
        if (accept("if")) return parse_if();
        if (accept("switch")) return parse_switch();
        if (accept("loop")) return parse_loop();
        if (accept("for")) return parse_for();
        if (accept("while")) return parse_expression() && parse_compound();
        if (accept("break")) {
            if (accept("if") && !parse_expression()) return false;
            return expect(";", "';' after break");
        }
        if (accept("continue")) return expect(";", "';' after continue");
        if (accept("discard")) return expect(";", "';' after discard");
        if (accept("const_assert")) return parse_expression() && expect(";", "';' after the assertion");
        if (is("var") || is("let") || is("const")) {
            return parse_local_declaration() && expect(";", "';' after the declaration");
        }
        // Anything else must be a simple statement, and the ';' after it is required.
        return parse_simple_statement() && expect(";", "';' after the statement");
    }

    bool parse_local_declaration() {
        std::string_view name;
        if (is("var")) {
            if (!parse_variable_declaration(name)) return false;
        } else {
            advance();  // let, const
            if (!parse_typed_name(name)) return false;
            if (!expect("=", "'=' and a value") || !parse_expression()) return false;
        }
        declare_local(name);  // after the initializer, which still sees any outer namesake
        return true;
    }

    // Assignment, compound assignment, increment, decrement or a call.
    bool parse_simple_statement() {
        // "_ = expr" discards a value, and only the right side is parsed as an expression.
        if (accept("_")) return expect("=", "'=' after '_'") && parse_expression();
        // The left side is parsed as an expression, so the names it uses, such as a global written
        // to, are recorded like any other use.
        if (!parse_expression()) return false;
        if (accept("=")) return parse_expression();
        for (std::string_view op : kCompoundAssignments) {
            if (accept(op)) return parse_expression();
        }
        // Without "=", a compound operator, "++" or "--", the expression stands alone as the
        // statement.
        if (!accept("++")) accept("--");
        return true;
    }

    bool parse_if() {
        // An "else if" chain is walked by this loop rather than by recursion, so a long chain adds
        // no nesting.
        while (true) {
            if (!parse_expression() || !parse_compound()) return false;
            if (!accept("else")) return true;
            if (!accept("if")) return parse_compound();
        }
    }

    bool parse_switch() {
        if (!parse_expression()) return false;
        std::vector<Attribute> attributes;
        if (!parse_attributes(attributes)) return false;
        if (!expect("{", "'{' to open the switch body")) return false;
        bool any_clause = false;
        while (!is("}")) {
            if (accept("case")) {
                do {
                    // The list ends on ':', '{' or '@', which is what allows a trailing comma.
                    // "default" may stand among the selectors.
                    if (is(":") || is("{") || is("@")) break;
                    if (!accept("default") && !parse_expression()) return false;
                } while (accept(","));
            } else if (!accept("default")) {
                return error_at(peek(), "'case', 'default' or '}' in the switch body");
            }
            // The ':' after the selectors is optional.
            accept(":");
            if (!parse_compound()) return false;
            any_clause = true;
        }
        // A body with no clause at all is an error at its '}'.
        if (!any_clause) return error_at(peek(), "a case clause");
        advance();
        return true;
    }

    bool parse_loop() {
        std::vector<Attribute> attributes;
        if (!parse_attributes(attributes)) return false;
        if (!expect("{", "'{' to open the loop body")) return false;
        // The continuing block is parsed inside this scope, and its own compound scope nests
        // within it, so it sees the body's declarations.
        open_scope();  // the continuing block sees the body's declarations
        while (!is("}") && !is("continuing")) {
            if (is_kind(TokenKind::End)) return error_at(peek(), "'}' to close the loop");
            if (!parse_statement()) return false;
        }
        if (accept("continuing") && !parse_compound()) return false;
        close_scope();
        return expect("}", "'}' to close the loop");
    }

    bool parse_for() {
        if (!expect("(", "'(' after for")) return false;
        // This scope holds the initializer's declaration, so the condition, the update and the
        // body all see it. It is closed only after the body.
        open_scope();
        if (!is(";")) {
            const bool declaration = is("var") || is("let") || is("const");
            if (!(declaration ? parse_local_declaration() : parse_simple_statement())) return false;
        }
        if (!expect(";", "';' after the loop's initializer")) return false;
        if (!is(";") && !parse_expression()) return false;
        if (!expect(";", "';' after the loop's condition")) return false;
        if (!is(")") && !parse_simple_statement()) return false;
        if (!expect(")", "')' to close the loop's header") || !parse_compound()) return false;
        close_scope();
        return true;
    }

    // ---- expressions ------------------------------------------------------------------------

    bool parse_expression() {
        // Parentheses, indices and arguments all come back through here, which is where their
        // nesting is counted.
        Nesting nesting(*this);
        if (!nesting.ok()) return false;
        return parse_binary(1);
    }

    // The right side of an operator is parsed with precedence + 1, so operators of equal strength
    // go round this loop and group to the left. For "a - b - c", parse_binary(9) stops before the
    // second '-', which the loop then takes, giving (a - b) - c. Because each recursive call
    // raises min_precedence and the top value is 9, this recursion is at most about ten calls
    // deep.
    bool parse_binary(int min_precedence) {
        if (!parse_unary()) return false;
        while (true) {
            const int precedence = binary_precedence(peek());
            if (precedence == 0 || precedence < min_precedence) return true;
            advance();
            if (!parse_binary(precedence + 1)) return false;
        }
    }

    bool parse_unary() {
        // A chain of prefix operators recurses without passing through parse_expression, so it is
        // counted here.
        if (accept("-") || accept("!") || accept("~") || accept("*") || accept("&")) {
            Nesting nesting(*this);
            return nesting.ok() && parse_unary();
        }
        if (!parse_primary()) return false;
        while (true) {
            // Indices and member accesses may follow in any order after the primary.
            if (accept("[")) {
                if (!parse_expression() || !expect("]", "']' after the index")) return false;
            } else if (accept(".")) {
                // A member or swizzle name: never a use of anything.
                if (!expect_kind(TokenKind::Ident, "a member name after '.'")) return false;
            } else {
                return true;
            }
        }
    }

    bool parse_primary() {
        const Token& token = peek();
        if (token.kind == TokenKind::Int || token.kind == TokenKind::Float) {
            advance();
            return true;
        }
        if (accept("(")) return parse_expression() && expect(")", "')' to close the parentheses");
        if (token.kind != TokenKind::Ident) return error_at(token, "an expression");
        // true and false are keywords, so they must be accepted before the keyword check rejects
        // them.
        if (accept("true") || accept("false")) return true;
        if (is_keyword(token.text)) return error_at(token, "an expression");
        // Every name used as an expression is noted, including callees, type constructors and
        // builtins, so these also show up among free_names unless a local has the same name.
        const std::string_view name = advance().text;
        note_use(name);
        // A template list and then a call may follow the name, as in "array<f32, 4>(...)".
        if (is_kind(TokenKind::TemplateStart) && !parse_template_list()) return false;
        if (is("(")) return parse_arguments();
        return true;
    }

    // The value that marks "not inside a function body" for function_.
    static constexpr size_t kNoFunction = SIZE_MAX;

    std::string_view source_;
    const std::vector<Token>& tokens_;
    size_t pos_ = 0;
    // Shared by every Nesting object; it holds the current count of statements, expressions and
    // prefix operators being parsed.
    size_t depth_ = 0;
    // Empty until the first error, and only the first error is ever written.
    std::string error_;
    Module module_;
    size_t function_ = kNoFunction;  // index of the function whose body is being parsed
    // Unrecorded switches this off and restores it, and note_use reads it.
    bool recording_ = true;
    std::vector<std::string_view> locals_;                       // in declaration order, innermost scope last
    std::unordered_map<std::string_view, size_t> local_counts_;  // how many of locals_ carry each name
    std::vector<size_t> scopes_;                                 // size of locals_ when each open scope began
};

}  // namespace

Result<Module> parse(std::string_view source) {
    // The Module's names and type texts are views into `source` and not into the token vector, so
    // they stay valid after the tokens are freed here, for as long as `source` lives.
    Result<std::vector<Token>> tokens = tokenize(source);
    if (!tokens) return fail(tokens.error());
    return Parser(source, *tokens).run();
}

}  // namespace orvane::wgsl
