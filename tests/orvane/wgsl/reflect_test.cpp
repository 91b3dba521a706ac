// The WGSL front end on small modules: template-list discovery and literals in the lexer, the
// bindings reflection finds used per entry point, the memory layout of types and structures under
// WGSL's rules, and clean errors for broken or hostile input.
#include <gtest/gtest.h>

#include <pthread.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/wgsl/lexer.h"
#include "orvane/wgsl/parser.h"
#include "orvane/wgsl/reflect.h"

namespace orvane::wgsl {
namespace {

// Tokens as text, template brackets shown as "<T" and "T>".
std::string token_string(std::string_view source) {
    // Tokenizing failures come back as "error: " plus the message, which never equals an expected
    // token string, so a failed case shows the lexer's own message in the mismatch.
    Result<std::vector<Token>> tokens = tokenize(source);
    if (!tokens) return "error: " + tokens.error();
    std::string text;
    for (const Token& token : *tokens) {
        // The End token closes every token list, so the loop stops there instead of printing it;
        // the numeric-literal test counts on it being present, one token past the literal.
        if (token.kind == TokenKind::End) break;
        if (!text.empty()) text += ' ';
        // Template brackets are printed as "<T" and "T>" so a case can tell a template list apart
        // from a '<' or '>' comparison whose text is the same character.
        if (token.kind == TokenKind::TemplateStart) {
            text += "<T";
        } else if (token.kind == TokenKind::TemplateEnd) {
            text += "T>";
        } else {
            text += token.text;
        }
    }
    return text;
}

TEST(WgslLexer, TemplateListsAreToldApartFromComparisonsAndShifts) {
    // Each source maps to its expected token string. The && and || cases show those operators
    // ending a candidate template list, so "a<b && c>d" stays two comparisons, while "f(a<b,
    // c>d)", with only a comma between, is read as a template list.
    struct Case {
        std::string_view source;
        std::string_view tokens;
    } cases[] = {
        {"a < b", "a < b"},
        {"vec4<f32>", "vec4 <T f32 T>"},
        {"array<vec4<f32>, 4>", "array <T vec4 <T f32 T> , 4 T>"},
        {"array<vec2<u32>>", "array <T vec2 <T u32 T> T>"},  // '>>' closing two lists
        {"a<b && c>d", "a < b && c > d"},
        {"a<b || c>d", "a < b || c > d"},
        {"x >> 2u >= y", "x >> 2u >= y"},
        {"m >>= 1u; m <<= a<b;", "m >>= 1u ; m <<= a < b ;"},
        {"a<=b; a<<b", "a <= b ; a << b"},
        {"f(a<b, c>d)", "f ( a <T b , c T> d )"},  // WGSL reads this as a template; code writes (a < b)
        {"(a<b) > c", "( a < b ) > c"},
        {"fn f() -> vec4<f32>", "fn f ( ) -> vec4 <T f32 T>"},
        {"var<storage, read_write> x: texture_storage_3d<rgba16float, write>;",
         "var <T storage , read_write T> x : texture_storage_3d <T rgba16float , write T> ;"},
        {"bitcast<u32>(x)", "bitcast <T u32 T> ( x )"},
        {"a /* one /* two */ still */ b // c > d\ne", "a b e"},
        {"i++; j--; k+=1; l-=2; @vertex", "i ++ ; j -- ; k += 1 ; l -= 2 ; @ vertex"},
    };
    // The source is streamed after a mismatch so the failing case can be found among the sixteen.
    for (const Case& c : cases) EXPECT_EQ(token_string(c.source), c.tokens) << c.source;
}

TEST(WgslLexer, NumericLiteralsKeepSuffixesAndKinds) {
    struct Case {
        std::string_view source;
        TokenKind kind;
    } cases[] = {
        {"0", TokenKind::Int},         {"12345", TokenKind::Int},      {"7u", TokenKind::Int},
        {"0x1Fi", TokenKind::Int},     {"0XABCu", TokenKind::Int},     {"1.5", TokenKind::Float},
        {".5", TokenKind::Float},      {"1.", TokenKind::Float},       {"1e-3", TokenKind::Float},
        {"2.5E+4f", TokenKind::Float}, {"3f", TokenKind::Float},       {"4h", TokenKind::Float},
        {"0x1.8p1", TokenKind::Float}, {"0x.8p-2f", TokenKind::Float}, {"0x1p4h", TokenKind::Float},
        {"0x1.f", TokenKind::Float},   {"1.f", TokenKind::Float},
    };
    // Each literal must lex as exactly two tokens, itself and End, with text equal to the whole
    // source, so a suffix such as u, i, f or h, an exponent or a hex fraction never splits off
    // into a token of its own.
    for (const Case& c : cases) {
        Result<std::vector<Token>> tokens = tokenize(c.source);
        ASSERT_TRUE(tokens) << c.source << ": " << tokens.error();
        ASSERT_EQ(tokens->size(), 2u) << c.source;  // the literal, then End
        EXPECT_EQ((*tokens)[0].kind, c.kind) << c.source;
        EXPECT_EQ((*tokens)[0].text, c.source);
    }
    // No leading zeros, and a literal ends where a letter starts.
    EXPECT_EQ(token_string("012"), "0 12");
    EXPECT_EQ(token_string("1x"), "1 x");
}

// One reader serves attributes (@binding(0x1)) and array counts (array<f32, 4u>): a value must be
// the whole text, and one past 32 bits is none rather than wrapped.
TEST(WgslLexer, IntegerLiteralValues) {
    const struct {
        std::string_view text;
        std::optional<uint32_t> value;
    } cases[] = {
        {"12", 12u},
        {"0x1Fu", 31u},
        {"0X10", 16u},
        {"3i", 3u},
        {"4294967295u", UINT32_MAX},
        {"4294967296", std::nullopt},
        {"0x100000000", std::nullopt},
        {"0x", std::nullopt},
        {"", std::nullopt},
        {"1.5", std::nullopt},
        {"-1", std::nullopt},
    };
    // Values run up to UINT32_MAX: "4294967295u" gives 4294967295 and one more is nullopt, as are
    // text with no digits ("0x", ""), a float, and a leading minus, which is not part of the
    // literal.
    for (const auto& c : cases) EXPECT_EQ(integer_literal_value(c.text), c.value) << c.text;
}

TEST(WgslLexer, ErrorsCarryLineAndColumn) {
    Result<std::vector<Token>> unclosed = tokenize("a\n  /* /* */ b");
    ASSERT_FALSE(unclosed);
    EXPECT_EQ(unclosed.error(), "2:3: the block comment isn't closed");
    // Columns count from 1: in "let y = $;" the '$' is the ninth character, hence 2:9.
    Result<std::vector<Token>> stray = tokenize("let x = 1;\nlet y = $;");
    ASSERT_FALSE(stray);
    EXPECT_EQ(stray.error(), "2:9: this character isn't part of WGSL ('$')");
}

// The uniform block, texture and sampler most cases share.
constexpr std::string_view kDeclarations = R"(
struct Params { scale: f32, tint: vec4<f32>, bits: u32, }
@group(0) @binding(0) var<uniform> params: Params;
@group(0) @binding(1) var source_texture: texture_2d<f32>;
@group(0) @binding(2) var source_sampler: sampler;
)";

// Each body is appended to kDeclarations, and expected is compared as a whole vector, so order
// counts as well as membership.
struct ReflectCase {
    std::string_view name;
    std::string_view body;  // appended to kDeclarations
    // Pairs are {group, binding}; kDeclarations puts params at {0, 0}, source_texture at {0, 1}
    // and source_sampler at {0, 2}.
    std::vector<BindingUse> expected;
};

TEST(WgslReflect, FindsTheBindingsEntryPointsUse) {
    // A binding counts only when some entry point reaches its name, directly or through calls
    // declared in any order. Names bound by let, var, const, parameters or loop headers hide a
    // global for their scope, and member names after a dot never count.
    const ReflectCase cases[] = {
        {"direct use",
         R"(@fragment fn fs(@location(0) uv: vec2<f32>) -> @location(0) vec4<f32> {
                return textureSample(source_texture, source_sampler, uv) * params.scale;
            })",
         {{0, 0}, {0, 1}, {0, 2}}},
        {"declared but unused", R"(@fragment fn fs() -> @location(0) vec4<f32> { return vec4<f32>(1.0); })", {}},
        {"through a called function",
         R"(fn tint() -> vec4<f32> { return params.tint; }
            @fragment fn fs() -> @location(0) vec4<f32> { return tint(); })",
         {{0, 0}}},
        {"through a chain of calls declared after their callers",
         R"(@fragment fn fs(@location(0) uv: vec2<f32>) -> @location(0) vec4<f32> { return first(uv); }
            fn first(uv: vec2<f32>) -> vec4<f32> { return second(uv) + vec4f(0.0); }
            fn second(uv: vec2<f32>) -> vec4<f32> { return third(uv); }
            fn third(uv: vec2<f32>) -> vec4<f32> { return textureSample(source_texture, source_sampler, uv); }
            fn never_called() -> f32 { return params.scale; })",
         {{0, 1}, {0, 2}}},
        {"a local shadows a global",
         R"(@fragment fn fs() -> @location(0) vec4<f32> {
                let params = vec4<f32>(0.5);
                var source_texture = 1.0;
                const source_sampler = 2.0;
                return params * source_texture * source_sampler;
            })",
         {}},
        {"a parameter shadows a global",
         R"(fn shade(params: vec4<f32>, source_texture: f32) -> vec4<f32> { return params * source_texture; }
            @fragment fn fs() -> @location(0) vec4<f32> { return shade(vec4f(1.0), 2.0); })",
         {}},
        {"the shadow ends with its block, and an initializer still sees the global",
         R"(@fragment fn fs() -> @location(0) vec4<f32> {
                { let source_texture = 1.0; _ = source_texture; }
                let params = params.tint;
                return params;
            })",
         {{0, 0}}},
        {"a for-loop variable is scoped to its loop",
         R"(@fragment fn fs() -> @location(0) vec4<f32> {
                var sum = 0.0;
                for (var params = 0; params < 4; params++) { sum += f32(params); }
                return vec4f(sum);
            })",
         {}},
        {"a member named like a global is no use of it",
         R"(struct Holder { params: f32, source_sampler: vec2<f32>, }
            @fragment fn fs() -> @location(0) vec4<f32> {
                var h: Holder;
                h.params = 1.0;
                return vec4f(h.params + h.source_sampler.x);
            })",
         {}},
        {"uses in every kind of statement",
         R"(@fragment fn fs(@builtin(position) position: vec4<f32>) -> @location(0) vec4<f32> {
                var color = vec4<f32>(0.0);
                var i = 0u;
                loop {
                    if i >= 3u { break; }
                    continuing { i++; break if i > params.bits; }
                }
                switch i { case 1u, 2u: { color.r = 1.0; } case default, 3u { color.g = 1.0; } }
                while i > 0u { i -= 1u; }
                if position.x < 0.0 { discard; } else if position.y < 0.0 { return color; } else { i = 2u; }
                color *= 2.0;
                return color;
            })",
         {{0, 0}}},
        {"nested generics, comparisons and shifts",
         R"(const corners = array<vec4<f32>, 4>(vec4f(0.0), vec4f(1.0), vec4f(2.0), vec4f(3.0));
            @fragment fn fs() -> @location(0) vec4<f32> {
                let lo = 1.0;
                let hi = 2.0;
                let inside = lo<hi && hi>params.scale;
                var bits = params.bits >> 2u;
                bits >>= 1u;
                bits <<= 1u;
                let table = array<vec2<u32>, 2>(vec2<u32>(bits << 1u), vec2u(0x1Fu));
                let m: mat2x2<f32> = mat2x2<f32>(1.0, 0.0, 0.0, 1.0);
                return select(corners[0], corners[1], inside) * bitcast<f32>(table[1].x) * m[0].x;
            })",
         {{0, 0}}},
        {"vertex and fragment stages are unioned",
         R"(@vertex fn vs(@builtin(vertex_index) index: u32) -> @builtin(position) vec4<f32> {
                return vec4f(f32(index) * params.scale);
            }
            @fragment fn fs() -> @location(0) vec4<f32> {
                return textureLoad(source_texture, vec2<i32>(0, 0), 0);
            })",
         {{0, 0}, {0, 1}}},
        {"phony assignment and pointers count as uses",
         R"(@fragment fn fs() -> @location(0) vec4<f32> {
                _ = source_sampler;
                let p = &params;
                return (*p).tint;
            })",
         {{0, 0}, {0, 2}}},
        {"directives, overrides, aliases and assertions",
         R"(alias Color = vec4<f32>;
            override strength: f32 = 1.0;
            const_assert 1 < 2;
            @diagnostic(off, derivative_uniformity)
            @fragment fn fs() -> @location(0) Color {
                const_assert 2 > 1;
                @diagnostic(off, derivative_uniformity) {
                    return Color(params.scale * strength);
                }
            })",
         {{0, 0}}},
    };
    for (const ReflectCase& c : cases) {
        // Every body sees the same three declarations, so only the body decides which of bindings
        // 0 to 2 show up.
        const std::string source = std::string(kDeclarations) + std::string(c.body);
        Result<std::vector<BindingUse>> uses = used_bindings(source);
        // ASSERT ends the test at the first body that fails to parse, printing the parser's
        // message with the case name.
        ASSERT_TRUE(uses) << c.name << ": " << uses.error();
        EXPECT_EQ(*uses, c.expected) << c.name;
    }
}

TEST(WgslReflect, ComputeStorageAndOtherGroups) {
    // Module-level enable, requires and diagnostic directives come first and must be accepted;
    // binding 7 is declared but never read, so it is left out.
    constexpr std::string_view source = R"(
enable f16;
requires readonly_and_readwrite_storage_textures;
diagnostic(off, derivative_uniformity);
@group(1) @binding(3) var volume: texture_storage_3d<rgba16float, write>;
@group(0) @binding(0) var<storage, read_write> counters: array<atomic<u32>>;
@group(2) @binding(0) var<storage, read> seeds: array<vec4<f32>>;
@group(0) @binding(7) var<uniform> unused: vec4<f32>;
const WORKGROUP = 4;
fn seed(i: u32) -> vec4<f32> { return seeds[i]; }
@compute @workgroup_size(WORKGROUP, WORKGROUP, WORKGROUP)
fn build(@builtin(global_invocation_id) id: vec3<u32>) {
    let value = seed(id.x % arrayLength(&seeds)) * 0x1.8p1f + vec4<f32>(1e-3, .5, 2.0, 0.0);
    textureStore(volume, vec3<i32>(id), value);
    atomicAdd(&counters[0], 1u);
}
)";
    Result<std::vector<BindingUse>> uses = used_bindings(source);
    ASSERT_TRUE(uses) << uses.error();
    // The declarations appear as (1,3), (0,0), (2,0), yet the result is ordered by group and then
    // binding. seeds is reached only through the helper seed and arrayLength(&seeds), and counters
    // only through atomicAdd on a pointer.
    EXPECT_EQ(*uses, (std::vector<BindingUse>{{0, 0}, {1, 3}, {2, 0}}));
}

TEST(WgslReflect, TheSharedFullscreenStageParses) {
    // The vertex stage every pass is built on, with a fragment stage appended as passes do.
    const std::string source = std::string(shader_source("fullscreen.wgsl")) + R"(
@group(0) @binding(4) var<uniform> uv: vec4<f32>;
@fragment fn fs(in: FullscreenVertex) -> @location(0) vec4<f32> { return vec4<f32>(in.uv, 0.0, 1.0); }
)";
    // The fullscreen stage is read through shader_source, and a fragment stage is appended after
    // it, the way the passes build their modules.
    Result<std::vector<BindingUse>> uses = used_bindings(source);
    ASSERT_TRUE(uses) << uses.error();
    EXPECT_TRUE(uses->empty());  // "uv" there is a member and a vertex field, never the uniform
}

TEST(WgslReflect, RecursionEndsAndEmptyModulesHaveNoUses) {
    // a and b call each other, so walking the calls must stop at functions already seen; u,
    // reached through b, still appears exactly once.
    Result<std::vector<BindingUse>> recursive = used_bindings(R"(
@group(0) @binding(1) var<uniform> u: f32;
fn a() -> f32 { return b(); }
fn b() -> f32 { return a() + u; }
@fragment fn fs() -> @location(0) vec4<f32> { return vec4f(a()); })");
    ASSERT_TRUE(recursive) << recursive.error();
    EXPECT_EQ(*recursive, (std::vector<BindingUse>{{0, 1}}));

    // A source holding only a comment is an empty module: success with no uses, not an error.
    Result<std::vector<BindingUse>> empty = used_bindings("// nothing here\n");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->empty());
}

TEST(WgslReflect, BrokenSourcesAreErrorsWithPositions) {
    // Each message starts with the line:column of the token the parser stopped at and ends with
    // what it found. In "fn f() { let x = 1 }" the '}' sits at column 20. For "fn f() {" the end
    // of the source is reported at 1:9, one past the last character.
    struct Case {
        std::string_view source;
        std::string_view error;
    } cases[] = {
        {"fn f() { let x = 1 }", "1:20: expected ';' after the declaration (found '}')"},
        {"fn f() {\n  return vec4<f32>(1.0;\n}", "2:23: expected ')' or ',' in the argument list (found ';')"},
        {"fn f( {", "1:7: expected a parameter name (found '{')"},
        {"@group(0) @binding(x) var t: sampler;", "1:23: expected @binding to hold one integer literal (found 'var')"},
        {"@group(0) @binding(4294967296) var t: sampler;",
         "1:20: expected an integer that fits in 32 bits (found '4294967296')"},
        {"fn f() {", "1:9: expected '}' to close the block (found the end of the source)"},
        {"let x = 1;", "1:1: expected a declaration (found 'let')"},
        {"fn let() {}", "1:4: expected the function name (found 'let')"},
        {"fn f() { switch 1 { } }", "1:21: expected a case clause (found '}')"},
        {"fn f() { x = = 2; }", "1:14: expected an expression (found '=')"},
    };
    for (const Case& c : cases) {
        Result<std::vector<BindingUse>> uses = used_bindings(c.source);
        ASSERT_FALSE(uses) << c.source;
        EXPECT_EQ(uses.error(), c.error) << c.source;
    }
}

// Builds text repeated times times; zero gives an empty string, and the reserve keeps the
// 50000-fold repeats from reallocating as they grow.
std::string repeat(std::string_view text, size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

// `open` × n, then `middle`, then `close` × n.
std::string nest(std::string_view open, std::string_view middle, std::string_view close, size_t n) {
    // For example, nest("(", "1", ")", 3) gives "(((1)))": the depth is n, with nothing between
    // the levels but middle.
    return repeat(open, n) + std::string(middle) + repeat(close, n);
}

// Runs `work` to its end on a thread with a 1 MiB stack, an eighth of what threads get by default
// here, so a parse that recursed without bound would overflow it at once. AddressSanitizer's
// redzones make every frame a few times larger, and its build gets a few times more.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSmallStack = size_t{4} << 20;
#else
constexpr size_t kSmallStack = size_t{1} << 20;
#endif

template <typename Work>
void on_small_stack(Work work) {
    // pthread_create takes a plain function of void*, so this static member casts the pointer back
    // to the callable's type and calls it.
    struct Call {
        static void* run(void* work) {
            (*static_cast<Work*>(work))();
            return nullptr;
        }
    };
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // The stack size is set before pthread_create, since the attributes are read when the thread
    // is made.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, kSmallStack), 0);
    pthread_t thread;
    // The thread gets the address of this function's own copy of work, which stays alive because
    // pthread_join below waits for the thread before the function returns.
    ASSERT_EQ(pthread_create(&thread, &attributes, &Call::run, &work), 0);
    // Destroying the attributes once the thread exists does not affect that thread.
    pthread_attr_destroy(&attributes);
    // Joining holds the caller until work has run to its end, so the test goes on only after every
    // check inside it has run.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

// Every recursive path of the grammar, nested far past the limit: each fails as a value.
TEST(WgslReflect, DeepNestingOfEveryConstructFailsCleanly) {
    // 50000 levels is far beyond the 256 named in the message, so each case reaches the cap long
    // before its input runs out.
    constexpr size_t kDeep = 50000;
    struct Case {
        std::string name;
        std::string source;
    };
    // Cases whose opening text holds several levels repeat it fewer times to stay near kDeep.
    // "constructs in turn" opens seven braces per repeat and uses kDeep / 7. The prefix string has
    // five operators and uses kDeep / 5. The precedence case has ten levels per repeat and uses
    // kDeep / 10.
    const std::vector<Case> cases = {
        // statements
        {"blocks", "fn f() " + nest("{", "", "}", kDeep)},
        {"loop", "fn f() { " + nest("loop { ", "", "} ", kDeep) + "}"},
        {"loop with attributes", "fn f() { " + nest("loop @a { ", "", "} ", kDeep) + "}"},
        {"continuing", "fn f() { " + nest("loop { continuing { ", "", "} } ", kDeep) + "}"},
        {"for", "fn f() { " + nest("for (;;) { ", "", "} ", kDeep) + "}"},
        {"for with a header", "fn f() { " + nest("for (var i = 0; i < 4; i++) { ", "", "} ", kDeep) + "}"},
        {"while", "fn f() { " + nest("while a { ", "", "} ", kDeep) + "}"},
        {"if", "fn f() { " + nest("if a { ", "", "} ", kDeep) + "}"},
        {"else blocks", "fn f() { " + nest("if a { } else { ", "", "} ", kDeep) + "}"},
        {"else if bodies", "fn f() { " + nest("if a { } else if b { ", "", "} ", kDeep) + "}"},
        {"switch", "fn f() { " + nest("switch a { default { ", "", "} } ", kDeep) + "}"},
        {"case clauses", "fn f() { " + nest("switch a { case 1, 2: { ", "", "} } ", kDeep) + "}"},
        {"statement attributes", "fn f() { " + nest("@a { ", "", "} ", kDeep) + "}"},
        {"constructs in turn",
         "fn f() { " +
             nest("loop { if a { for (;;) { while b { switch c { default { { ", "", "} } } } } } } ", kDeep / 7) + "}"},
        // expressions
        {"parentheses", "fn f() { let x = " + nest("(", "1", ")", kDeep) + "; }"},
        {"prefix operators", "fn f() { let x = " + repeat("-!~*&", kDeep / 5) + "1; }"},
        {"indices", "fn f() { let x = " + nest("a[", "1", "]", kDeep) + "; }"},
        {"calls", "fn f() { let x = " + nest("g(", "1", ")", kDeep) + "; }"},
        {"every precedence level, then parentheses",
         "fn f() { let x = " + nest("a || b && c | d ^ e & f == g << h + i * (", "1", ")", kDeep / 10) + "; }"},
        {"template arguments in an expression", "fn f() { let x = " + nest("vec2<", "f32", ">", kDeep) + "(); }"},
        {"break if", "fn f() { loop { break if " + nest("(", "a", ")", kDeep) + "; } }"},
        {"return", "fn f() -> i32 { return " + nest("(", "1", ")", kDeep) + "; }"},
        {"assignment", "fn f() { x = " + nest("(", "1", ")", kDeep) + "; }"},
        // module scope
        {"templates in a type", "alias T = " + nest("array<", "f32", ">", kDeep) + ";"},
        {"templates in a variable's type", "var<private> v: " + nest("array<", "f32", ", 4>", kDeep) + ";"},
        {"var's template list", "var<" + nest("(", "private", ")", kDeep) + "> v: f32;"},
        {"constants", "const c = " + nest("(", "1", ")", kDeep) + ";"},
        {"const_assert", "const_assert " + nest("!(", "true", ")", kDeep) + ";"},
        {"overrides", "override o: f32 = " + nest("(", "1", ")", kDeep) + ";"},
        {"attribute arguments", "@compute @workgroup_size(" + nest("(", "1", ")", kDeep) + ") fn f() { }"},
        {"struct member attributes", "struct S { @size(" + nest("(", "4", ")", kDeep) + ") a: f32 }"},
        {"parameter types", "fn f(p: " + nest("array<", "f32", ">", kDeep) + ") { }"},
        {"return types", "fn f() -> " + nest("array<", "f32", ">", kDeep) + " { }"},
        {"diagnostic directive", "diagnostic(" + nest("(", "off", ")", kDeep) + ", x);"},
    };
    // Each source must fail, and its message must contain the nesting text; the case name is
    // printed with any other outcome.
    auto check = [&cases] {
        for (const Case& c : cases) {
            Result<std::vector<BindingUse>> uses = used_bindings(c.source);
            ASSERT_FALSE(uses) << c.name;
            EXPECT_NE(uses.error().find("the code nests too deeply (more than 256 levels)"), std::string::npos)
                << c.name << ": " << uses.error();
        }
    };
    // The sources first run on the default stack; the second run repeats them on the 1 MiB thread,
    // so the depth limit must be reached before that smaller stack runs out.
    check();
    on_small_stack(check);
}

// The limit counts levels, not length: long flat code parses, on a small stack too.
TEST(WgslReflect, NestingLimitCountsLevelsNotLength) {
    const struct {
        std::string name;
        std::string source;
    } cases[] = {
        {"256 nested loops", "fn f() { " + nest("loop { ", "", "} ", 256) + "}"},
        {"254 parentheses in a statement", "fn f() { let x = " + nest("(", "1", ")", 254) + "; }"},
        {"a long else-if chain", "fn f() { if a { }" + repeat(" else if a { }", 50000) + " else { } }"},
        {"a long operator chain", "fn f() { let x = 1" + repeat(" + 1 * 2 || 3", 50000) + "; }"},
        {"many statements", "fn f() { " + repeat("{ loop { break; } } ", 50000) + "}"},
        {"many sibling blocks at the limit", "fn f() { " + repeat(nest("{ ", "", "} ", 255), 200) + "}"},
    };
    for (const auto& c : cases) {
        // Each source runs on its own small-stack thread, so long flat input must not use stack in
        // proportion to its length.
        on_small_stack([&c] { EXPECT_TRUE(used_bindings(c.source)) << c.name; });
    }
    // One level more than the limit fails; which construct adds it doesn't matter.
    const std::pair<const char*, std::string> past_the_limit[] = {
        {"257 nested loops", "fn f() { " + nest("loop { ", "", "} ", 257) + "}"},
        {"255 parentheses in a statement", "fn f() { let x = " + nest("(", "1", ")", 255) + "; }"},
        {"256 loops around one expression", "fn f() { " + nest("loop { ", "_ = 1;", "} ", 255) + "}"},
    };
    // The numbers pin the cap from both sides. 256 loops parse and 257 fail. 254 parentheses in a
    // let parse and 255 fail. 255 loops fail once "_ = 1;" sits inside them, though 256 empty
    // loops parse, so that statement and its expression add more than one loop does.
    for (const auto& [name, source] : past_the_limit) {
        Result<std::vector<BindingUse>> uses = used_bindings(source);
        ASSERT_FALSE(uses) << name;
        // Only "nests too deeply" is matched here, leaving the level count in the message
        // unchecked.
        EXPECT_NE(uses.error().find("nests too deeply"), std::string::npos) << name << ": " << uses.error();
    }
}

TEST(WgslReflect, OversizedSourceIsRefused) {
    // The source is kMaxSourceBytes + 1 spaces. A module of only blanks would be empty and have no
    // uses, as the empty-module case shows, so the refusal can only come from its length, one byte
    // over the maximum.
    const std::string huge(kMaxSourceBytes + 1, ' ');
    Result<std::vector<BindingUse>> uses = used_bindings(huge);
    ASSERT_FALSE(uses);
    EXPECT_NE(uses.error().find("too long"), std::string::npos) << uses.error();
}

// ---- layouts ------------------------------------------------------------------------------------

TEST(WgslLayout, TypesFollowTheAlignmentAndSizeRules) {
    // The structures and aliases here let cases name Pair, Nested, Row and Rows, which type_layout
    // resolves against this module.
    const std::string_view module = R"(
struct Pair { a: f32, b: vec3<f32> }
struct Nested { x: u32, pair: Pair }
alias Row = vec4<f32>;
alias Rows = array<Row, 3>;
)";
    struct Case {
        std::string_view type;
        // Layout lists alignment first, then size, so {16, 12} for vec3<f32> means alignment 16
        // and 12 bytes.
        Layout layout;
    } cases[] = {
        {"f32", {4, 4}},
        {"i32", {4, 4}},
        {"u32", {4, 4}},
        {"f16", {2, 2}},
        {"atomic<u32>", {4, 4}},
        {"vec2<f32>", {8, 8}},
        {"vec3<f32>", {16, 12}},  // aligned as four, sized as three
        {"vec4<f32>", {16, 16}},
        {"vec2f", {8, 8}},
        {"vec3u", {16, 12}},
        {"vec4i", {16, 16}},
        {"vec3h", {8, 6}},
        {"vec2<f16>", {4, 4}},
        {"mat4x4<f32>", {16, 64}},
        {"mat4x4f", {16, 64}},
        {"mat3x3<f32>", {16, 48}},  // three columns of vec3, each padded to 16
        {"mat2x2f", {8, 16}},
        {"mat3x2<f32>", {8, 24}},
        {"mat2x3f", {16, 32}},
        {"mat2x2h", {4, 8}},
        {"array<f32, 4>", {4, 16}},
        {"array<vec3<f32>, 2>", {16, 32}},  // the stride rounds 12 up to 16
        {"array<vec2f, 3u>", {8, 24}},
        {"array<array<f32, 2>, 3>", {4, 24}},
        {"array<mat4x4<f32>, 0x2>", {16, 128}},
        {"Pair", {16, 32}},    // b at 16, size 28 rounded to 32
        {"Nested", {16, 48}},  // pair at 16
        {"array<Pair, 2>", {16, 64}},
        {"Row", {16, 16}},
        {"Rows", {16, 48}},
    };
    // Worked rules: vec3h is three 2-byte halves (6) aligned as four (8). mat2x3f is two vec3
    // columns, each padded to 16, so 32. Pair puts b at 16 for its 16-byte alignment, ending at
    // 28, which rounds up to 32. Nested puts that 32-byte Pair at 16, giving 48.
    for (const Case& c : cases) {
        Result<Layout> layout = type_layout(module, c.type);
        ASSERT_TRUE(layout) << c.type << ": " << layout.error();
        EXPECT_EQ(layout->align, c.layout.align) << c.type;
        EXPECT_EQ(layout->size, c.layout.size) << c.type;
    }
}

TEST(WgslLayout, TypesWithoutAFixedSizeAreErrors) {
    const std::string_view module = R"(
const N = 4u;
struct Loop { next: Loop }
alias Again = Again;
)";
    // Each must fail: a runtime-sized array, a count given by the const N instead of a literal,
    // bool and vec4<bool>, a texture or sampler, a structure or alias that contains itself, an
    // unknown name, a vec5, swapped array arguments, an unclosed list, and an array whose count
    // fits in 32 bits while its byte size, 16 × 4000000000, does not.
    for (std::string_view type : {"array<f32>", "array<f32, N>", "bool", "array<vec4f, 4000000000>", "texture_2d<f32>", "sampler", "Loop",
                                  "Again", "Missing", "vec5<f32>", "vec4<bool>", "array<4, f32>", "vec4<f32"}) {
        Result<Layout> layout = type_layout(module, type);
        // The size of an unexpected layout is printed to show what was computed.
        EXPECT_FALSE(layout) << type << " has a layout: " << (layout ? layout->size : 0);
    }
}

TEST(WgslLayout, LongChainsOfStructuresEndCleanly) {
    // Each structure holds the next: past the nesting cap the layout is an error, not a deep recursion.
    std::string chain;
    // S0 holds S1, which holds S2, and so on to S2000, which holds one f32: 2001 structures deep
    // from S0.
    for (int i = 0; i < 2000; ++i) chain += "struct S" + std::to_string(i) + " { a: S" + std::to_string(i + 1) + " }\n";
    chain += "struct S2000 { a: f32 }\n";
    // S0 is 2001 structures deep and fails, while S1900 is 101 deep and lays out, so the cap lies
    // between those depths.
    EXPECT_FALSE(type_layout(chain, "S0"));
    EXPECT_TRUE(type_layout(chain, "S1900"));
    // Each structure holds its predecessor twice: laid out once each, not once per path.
    std::string doubling = "struct D0 { a: vec4<f32> }\n";
    for (int i = 1; i < 200; ++i) {
        // Each D_i holds two D_(i-1), so sizes double: D0 is 16, D1 32, D2 64, D3 128. Following
        // every path down to D199 would reach 2 to the 199th copies of D0, so the call returning
        // at all depends on each structure being laid out once.
        doubling += "struct D" + std::to_string(i) + " { a: D" + std::to_string(i - 1) + ", b: D" + std::to_string(i - 1) + " }\n";
    }
    Result<std::vector<StructLayout>> layouts = struct_layouts(doubling);
    ASSERT_TRUE(layouts) << layouts.error();
    // Only D3 is checked; its 128 is 16 doubled three times.
    EXPECT_EQ((*layouts)[3].layout.size, 128u);
    std::string deep_type = "array<";
    // The type is 1001 "array<" openers closed by 1001 '>' characters, passed with an empty
    // module; the call must come back with an error value.
    for (int i = 0; i < 1000; ++i) deep_type += "array<";
    EXPECT_FALSE(type_layout("", deep_type + "f32" + std::string(1001, '>')));
}

TEST(WgslLayout, StructMembersTakeOffsetsSizesAndOverrides) {
    // Offsets follow each member's alignment after the previous member ends. colour starts at 16
    // after intensity fills 12..16. far is pushed to 32 by @align(32). near sits at 40 for its
    // 8-byte alignment and takes 20 bytes from @size, so count lands at 60 and matrix at 64,
    // ending at 128.
    Result<std::vector<StructLayout>> layouts = struct_layouts(R"(
struct Light {
    direction: vec3<f32>,  // 0, then intensity fills the fourth float
    intensity: f32,
    colour: vec3f,
    @align(32) far: f32,
    @size(20) near: vec2<f32>,
    count: u32,
    matrix: mat4x4<f32>,
}
struct Plain { a: u32, b: vec2<f32>, c: vec3<u32>, d: array<f32, 3>, }
struct Private { seen: bool, at: f32 }
)");
    ASSERT_TRUE(layouts) << layouts.error();
    ASSERT_EQ(layouts->size(), 3u);
    const StructLayout& light = (*layouts)[0];
    EXPECT_EQ(light.name, "Light");
    EXPECT_EQ(light.members, (std::vector<MemberLayout>{
                                 {"direction", "vec3<f32>", 0, 12},
                                 {"intensity", "f32", 12, 4},
                                 {"colour", "vec3f", 16, 12},
                                 {"far", "f32", 32, 4},
                                 {"near", "vec2<f32>", 40, 20},
                                 {"count", "u32", 60, 4},
                                 {"matrix", "mat4x4<f32>", 64, 64},
                             }));
    // The structure's alignment is its largest member alignment, 32 from far, and 128 is already a
    // multiple of it.
    EXPECT_EQ(light.layout, (Layout{32, 128}));
    const StructLayout& plain = (*layouts)[1];
    // In Plain, b aligns to 8 and c to 16, and the f32 array packs right after c, at 28; the 40
    // bytes round up to 48 for the alignment of 16.
    EXPECT_EQ(plain.members, (std::vector<MemberLayout>{
                                 {"a", "u32", 0, 4},
                                 {"b", "vec2<f32>", 8, 8},
                                 {"c", "vec3<u32>", 16, 12},
                                 {"d", "array<f32, 3>", 28, 12},
                             }));
    EXPECT_EQ(plain.layout, (Layout{16, 48}));
    // Not host-shareable: listed, without members, with the reason.
    const StructLayout& hidden = (*layouts)[2];
    // Private keeps an entry in the list, with no members and an error naming bool, while
    // struct_layouts itself still succeeds.
    EXPECT_TRUE(hidden.members.empty());
    EXPECT_NE(hidden.error.find("bool"), std::string::npos) << hidden.error;
}

TEST(WgslLayout, UniformVariablesAreListedWithTheirBindings) {
    // Only var<uniform> variables come back: the storage buffer, the texture and the private
    // variable are left out, which leaves two entries.
    Result<std::vector<UniformLayout>> uniforms = uniform_layouts(R"(
struct Block { a: vec4<f32>, b: f32 }
@group(0) @binding(0) var<uniform> block: Block;
@group(0) @binding(1) var<storage, read> cells: array<u32>;
@group(1) @binding(3) var<uniform> tint: vec3f;
@group(0) @binding(2) var colour: texture_2d<f32>;
var<private> scratch: f32;
)");
    ASSERT_TRUE(uniforms) << uniforms.error();
    ASSERT_EQ(uniforms->size(), 2u);
    EXPECT_EQ((*uniforms)[0].name, "block");
    EXPECT_EQ((*uniforms)[0].type, "Block");
    // Block is a vec4 (0..16) and then an f32 (16..20); 20 rounds up to 32 for its 16-byte
    // alignment.
    EXPECT_EQ((*uniforms)[0].layout, (Layout{16, 32}));
    EXPECT_EQ((*uniforms)[1].name, "tint");
    EXPECT_EQ((*uniforms)[1].group, 1u);
    EXPECT_EQ((*uniforms)[1].binding, 3u);
    // tint has the bare vec3f layout: alignment 16, size 12.
    EXPECT_EQ((*uniforms)[1].layout, (Layout{16, 12}));

    // A uniform whose type has no layout fails the whole call, and the message names the variable.
    Result<std::vector<UniformLayout>> broken = uniform_layouts("@group(0) @binding(0) var<uniform> flags: array<bool, 2>;");
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("flags"), std::string::npos) << broken.error();
}

}  // namespace
}  // namespace orvane::wgsl
