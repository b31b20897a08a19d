// The single-pass compiler of the patch script: reads a block character by
// character, keeps the operands and operators of the current statement in
// the pending-operand store and hands every finished statement, group,
// index, argument list and initialiser to the code writer. Control
// statements and functions recurse with another mode and patch their branch
// offsets afterwards.
#include "OrvexFrame/script/OX_MachineCompiler.h"

#include <cstring>

#include "OrvexFrame/std/OX_Scan.h"

using namespace OX_Script;

namespace {

// Modes of compile(): what the recursion compiles and where it returns.
enum Mode : int {
    // The order of the values carries meaning: tests such as mode <= kModeScope and mode >=
    // kModeParams decide where braces, semicolons, type words and control words are accepted. A
    // new mode has to be placed with those tests in mind.
    kModeBlock = 0,      // a whole block, up to "?>" or the end of the text
    kModeScope = 1,      // one statement, or a block that starts with "{"
    kModeParams = 2,     // a function's parameter list, up to ")"
    kModeIndex = 3,      // an index expression, up to "]"
    kModeParens = 4,     // a parenthesised expression, up to ")"
    kModeInitList = 6,   // an array initialiser, up to "}"
    kModeArguments = 7,  // a call's argument list, up to ")"
};

// Answer of a character handler: go on, or leave this compile level.
constexpr int kContinue = 0;
// Being positive, it passes TRY like a success and is dropped there, so a handler that wants to
// leave its level hands it on with return. compile() turns it into the number of characters
// consumed.
constexpr int kReturnNow = 1;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool isWordChar(char c) { return isWordStart(c) || isDigit(c); }
// The kinds accepted to the left of =, of a compound assignment and of a postfix step. The test
// uses bare numbers, so it has to change together with the numbering of the operand kinds and with
// store(), which writes them back.
bool isVariableLike(int kind) { return (kind >= 0 && kind <= 3) || kind == 8 || kind == 9; }

// Type keywords: float 0, int 1, string 2, const 3 (keeps the type).
int typeKeyword(const char* w) {
    if (!std::strcmp(w, "float")) return 0;
    if (!std::strcmp(w, "int")) return 1;
    if (!std::strcmp(w, "string")) return 2;
    if (!std::strcmp(w, "const")) return 3;
    return -1;
}

bool isControlKeyword(const char* w) {
    return !std::strcmp(w, "return") || !std::strcmp(w, "else") || !std::strcmp(w, "for") ||
           !std::strcmp(w, "break") || !std::strcmp(w, "if");
}

// Counts one level of compile() for as long as it lives. The destructor takes the step back on
// early returns too, including those inside TRY, so nesting_ stays balanced after an error.
struct Guard {
    int& n;
    explicit Guard(int& v) : n(v) { ++n; }
    ~Guard() { --n; }
};

}  // namespace

// Returns from the nearest function around it. In objectName() that can be the lambda subscript,
// which is why the calls of that lambda are wrapped in TRY again.
#define TRY(expr)              \
    do {                       \
        int r_ = (expr);       \
        if (r_ < 0) return r_; \
    } while (0)

// The state of one recursion level of compile(). Text position, register counters and operand
// slots are members of the compiler and shared by the levels; startPointer marks where the slots
// of this level begin, so an inner expression leaves the outer operands below it alone.
struct OX_MachineCompiler::Ctx {
    int mode = 0;
    Result* result = nullptr;    // where the statements' values go
    // Null at the top level and in the head of a for, where a return has no place to put its value
    // and is refused.
    Result* fnResult = nullptr;  // the enclosing function's return value
    int startPos = 0;
    int startPointer = 0;
    int depth = 0;  // braces opened by this compile level
    int count = 0;  // values ended by "," in a list
    // Per statement.
    int declType = -1;
    // Set by a type word, const included. As const leaves declType at -1, a declaration such as
    // const x without a type ends in kErrNoType, while const int x works.
    bool declFlag = false;
    // Set by ++ or -- in front of an operand; a type word or control word later in the same
    // statement is then refused.
    bool prefixFlag = false;
    // Holds until the statement has its first operand or operator. Type words leave it set, so
    // several of them can stand in a row, as in const float.
    bool atStart = true;
    // Asks the loop in compile() to call resetStatement() before the next token.
    bool stmtDone = false;
    // Lets an initialiser in braces follow just an array that was declared in this same statement.
    bool declaredArray = false;
};

// keywords must not be null, as loadMutex() is called on it in the initialiser list. loadLock_ is
// a member, so what it holds lasts as long as the compiler object.
OX_MachineCompiler::OX_MachineCompiler(KeyWordMan* keywords, int logLevel)
    : OX_PScript(keywords), loadLock_(keywords->loadMutex()) {
    logLevel_ = logLevel;
    keywords->logLevel = logLevel;
    code_.reserve(1024);
}

OX_MachineCompiler::~OX_MachineCompiler() {
    // Once printVariables() has been called, the level drops to kLogErrors before release() runs.
    logLevel_ = printed_ ? kLogErrors : logLevel_;
    release();
}

void OX_MachineCompiler::setLogLevel(int level) {
    logLevel_ = level;
    if (keywords_) keywords_->logLevel = level;
}

void OX_MachineCompiler::printVariables() {
    if (logLevel_ >= kLogNormal) OX_PScript::printVariables();
    // Set even when the level kept the list from being printed; the destructor just asks whether
    // the call was made.
    printed_ = true;
}

// Every read of the text goes through here. Positions outside it give 0, so look-ahead such as
// at(p + 1) needs no range test of its own and a scan ends by itself. One position can read as
// another character: compileFor() uses this to make the closing ")" of a loop head look like a
// ";".
char OX_MachineCompiler::at(int p) const {
    if (p < 0 || p >= length_) return 0;
    if (p == overridePos_) return overrideChar_;
    return text_[p];
}

// Compiles one block behind the code already stored, then runs just that part. The answer is the
// text offset where compiling stopped, on success and on error alike, so the caller looks at
// lastError_ to tell them apart. Earlier code stays in place because functions defined by previous
// blocks are still called by their position. An endPosition of 0 or less means up to the
// terminating zero.
int OX_MachineCompiler::compileAndRun(const char* text, int line, int endPosition) {
    int blockStart = ip_;
    text_ = text ? text : "";
    size_t limit = endPosition > 0 ? static_cast<size_t>(endPosition) : static_cast<size_t>(0x7FFFFFFF);
    length_ = static_cast<int>(strnlen(text_, limit));
    overridePos_ = -1;
    line_ = line;
    pos_ = 0;
    nesting_ = 0;
    pendingError_ = 0;
    clearSlots(0, kPreCodeSize - 1);
    prePointer_ = 0;

    int r = compile(kModeBlock, nullptr, nullptr);
    if (r < 0) {
        OX_STD::print("Error in Line %d: Code %d\n", line_, r);
        lastError_ = CompileError{r, line_, pos_};
        ++errorCount_;
        return pos_;
    }
    lastError_ = CompileError{};
    OX_Instruction eol;
    eol.info = 16;
    eol.opcode = kEndOfLine;
    eol.imm.i = line_;
    eol.routine = instruction(kEndOfLine).routine;
    // Appended without a limit test: emitRecord() refuses ordinary instructions two records before
    // the end, so this one and the stop record still fit.
    appendUnchecked(eol);
    OX_Instruction stop;
    stop.info = 16;
    stop.opcode = kStop;
    if (code_.size() <= static_cast<size_t>(ip_)) code_.resize(static_cast<size_t>(ip_) + 1);
    // ip_ stays on the stop record, so the next block overwrites it and code keeps following code
    // without a gap.
    code_[static_cast<size_t>(ip_)] = stop;  // prepared without advancing
    if (logLevel_ >= kLogNormal) writeListing(blockStart, ip_);
    run(blockStart, ip_);
    return pos_;
}

// Appends ready-made records and runs them, framed like a compiled block. The test leaves room for
// the end of line and the stop. Records that come without a routine get it from the instruction
// table, chosen by their opcode. Nothing is stored when the arguments are refused.
int OX_MachineCompiler::runCode(const OX_Instruction* records, int count) {
    if (!records || count < 0 || ip_ + count > kCodeSize - 2) return kErrCodeStoreFull;
    int start = ip_;
    for (int k = 0; k < count; ++k) {
        OX_Instruction rec = records[k];
        if (!rec.routine && rec.opcode != kStop) rec.routine = instruction(rec.opcode).routine;
        appendUnchecked(rec);
    }
    OX_Instruction eol;
    eol.info = 16;
    eol.routine = instruction(kEndOfLine).routine;
    appendUnchecked(eol);
    OX_Instruction stop;
    stop.opcode = kStop;
    if (code_.size() <= static_cast<size_t>(ip_)) code_.resize(static_cast<size_t>(ip_) + 1);
    code_[static_cast<size_t>(ip_)] = stop;
    run(start, ip_);
    return 0;
}

// Both ends are included, and a range that runs past the store is cut off at its end.
void OX_MachineCompiler::clearSlots(int from, int to) {
    for (int k = from; k <= to && k < kPreCodeSize; ++k) pre_[k] = PreCode{};
}

// Moves on to a fresh slot, normally because an operator, prefix or comma has completed the
// current one. The limit is tested before prePointer_ moves, so on failure it still points to a
// valid slot.
int OX_MachineCompiler::openSlot() {
    if (prePointer_ + 1 >= kPreCodeSize) return kErrTooManyOperands;
    ++prePointer_;
    pre_[prePointer_] = PreCode{};
    return kContinue;
}

void OX_MachineCompiler::resetStatement(Ctx& c) const {
    c.declType = -1;
    c.declFlag = false;
    c.prefixFlag = false;
    // Inside parentheses, indexes, initialisers and argument lists no statement can begin, so
    // atStart is false there from the outset and type and control words are refused.
    c.atStart = c.mode <= kModeParams;
    c.stmtDone = false;
    c.declaredArray = false;
}

// Shows what follows a word without consuming it. For "f(" the answer has ch "(" and pos on it;
// for "f  (" ch is the last blank, next is "(" and pos is on that blank. Callers therefore
// continue at pos + 1 in the first case and at pos + 2 in the second. Line ends are not blanks, so
// a "(" on the next line is not found.
OX_MachineCompiler::Term OX_MachineCompiler::terminator(int p) const {
    // A run of blanks ends a word at its last blank.
    if (isBlank(at(p)))
        while (isBlank(at(p + 1))) ++p;
    return Term{at(p), at(p + 1), p};
}

// Skips a comment that starts at `p` ("//" or "/*"); answers the position
// after it and counts the line ends inside a block comment. Bytes of 128
// and more stay inside the comment, so an author's name in UTF-8 does not
// end it.
int OX_MachineCompiler::skipComment(int p, int* lines) const {
    // Stops in front of the line end, which the loop in compile() then consumes and counts.
    if (at(p + 1) == '/') {
        p += 2;
        while (at(p) && !isLineEnd(at(p))) ++p;
        return p;
    }
    p += 2;
    while (char ch = at(p)) {
        if (ch == '*' && at(p + 1) == '/') return p + 2;
        if (isLineEnd(ch)) {
            // A pair of two different line end characters counts as one line; two equal ones are
            // two lines.
            char nx = at(p + 1);
            if (isLineEnd(nx) && nx != ch) ++p;
            if (lines) ++*lines;
        }
        ++p;
    }
    return p;
}

// Running out of text is a normal end for a block or statement and gives the number of characters
// consumed. The bracketed modes still wait for their closing character, so each answers with an
// error that names what was left open.
int OX_MachineCompiler::endOfText(const Ctx& c) const {
    switch (c.mode) {
        case kModeBlock:
        case kModeScope: return pos_ - c.startPos;
        case kModeParams: return kErrParameterList;
        case kModeIndex: return kErrEmptyIndex;
        case kModeParens: return kErrEmptyParens;
        case kModeInitList: return kErrCloseBrace;
        default: return kErrMalformedCall;
    }
}

// Reads tokens until a handler ends this level, the text ends or an error comes up; the answer is
// the number of characters consumed or a negative code. An inner level starts in the current slot
// of its caller, so callers empty that slot first and set prePointer_ back afterwards. Values come
// back through result: its entries name the registers where writeLine() left them.
int OX_MachineCompiler::compile(int mode, Result* result, Result* fnResult) {
    if (nesting_ >= kMaxNesting) return kErrNestingTooDeep;
    Guard guard(nesting_);
    Ctx c;
    c.mode = mode;
    c.result = result;
    c.fnResult = fnResult;
    c.startPos = pos_;
    // Just the outermost level clears registers and function state. Inner levels must keep the
    // counters, because registers of the surrounding expression are still in use.
    if (mode == kModeBlock) {
        prePointer_ = 0;
        pre_[0] = PreCode{};
        fIx_ = iIx_ = 0;
        inFunction_ = inLoop_ = false;
        definedInBlock_ = false;
        currentFunction_ = nullptr;
    }
    c.startPointer = prePointer_;
    resetStatement(c);
    for (;;) {
        // emitRecord() leaves its error here when the code store is full, so the loop stops even
        // if the failed call was not passed on.
        if (pendingError_) return pendingError_;
        if (c.stmtDone) resetStatement(c);
        if (prePointer_ >= kPreCodeSize) return kErrTooManyOperands;
        // Tested before each token, so one register of each type has to be free for the next one,
        // whichever bank it will need.
        if (iIx_ >= kRegisters) return kErrIntRegisters;
        if (fIx_ >= kRegisters) return kErrFloatRegisters;
        char ch = at(pos_);
        if (!ch) return endOfText(c);
        char nx = at(pos_ + 1);
        if (isBlank(ch)) {
            ++pos_;
            continue;
        }
        if (isLineEnd(ch)) {
            ++pos_;
            if (isLineEnd(nx) && nx != ch) ++pos_;
            ++line_;
            continue;
        }
        if (ch == '/' && (nx == '/' || nx == '*')) {
            int lines = 0;
            int after = skipComment(pos_, &lines);
            OX_SCRIPT_LOG(logLevel_, kLogTrace, "Commented out %d chars in line %d!\n", after - pos_, line_);
            pos_ = after;
            line_ += lines;
            continue;
        }
        int r;
        if (isWordStart(ch))
            r = word(c);
        else if (isDigit(ch) || (ch == '.' && isDigit(nx)))
            r = number(c);
        else
            r = punctuation(c, ch, nx);
        if (r < 0) return r;
        if (r == kReturnNow) return pos_ - c.startPos;
    }
}

// ---------------------------------------------------------------------------
// Words

int OX_MachineCompiler::word(Ctx& c) {
    // The order of the tests settles what a word means: object name, type word, variable, control
    // word, function, and last a new name. A known variable therefore wins over a control word or
    // function of the same name, and a word followed by "." is an object even if a variable has
    // that name.
    char w[kMaxWordLength + 1];
    int n = 0;
    int p = pos_;
    while (isWordChar(at(p))) {
        if (n >= kMaxWordLength) return kErrNameTooLong;
        w[n++] = at(p++);
    }
    w[n] = 0;
    int wordEnd = p;
    pos_ = wordEnd;
    Term t = terminator(wordEnd);

    // An object name: the word, an optional subscript, then a ".".
    {
        // Looks past a whole subscript without compiling it, counting brackets so that osc[a[1]].x
        // is matched at the outer "]". A "." right after it makes this an object name; otherwise
        // pos_ has not moved and the word is handled as usual.
        int q = wordEnd;
        if (at(q) == '[') {
            int depth = 0;
            while (char ch = at(q)) {
                if (ch == '[') ++depth;
                if (ch == ']' && --depth == 0) break;
                ++q;
            }
            if (at(q) == ']') ++q;
        }
        if (at(q) == '.') {
            OX_SCRIPT_LOG(logLevel_, kLogTrace, "Object detected\n");
            if (c.declFlag) return kErrObjectInDeclaration;
            return objectName(c, w);
        }
    }

    int type = typeKeyword(w);
    if (type >= 0) {
        if (c.prefixFlag) return kErrDeclarationAfterPrefix;
        if (!c.atStart) return kErrTypeNotAtStart;
        if (!isBlank(t.ch)) return kErrTypeWithoutBlank;
        if (type != 3) c.declType = type;
        c.declFlag = true;
        OX_SCRIPT_LOG(logLevel_, kLogTrace, "found function Arg %d\n", c.declType);
        return kContinue;
    }

    if (OX_Variable* v = findVariable(w)) {
        if (c.declFlag) return kErrRedeclared;
        if (c.mode == kModeParams) return kErrParameterList;
        c.atStart = false;
        if (v->type >= OX_Variable::kFloatArray) {
            if (at(wordEnd) == '[') {
                // The index is compiled first and from this very slot, so the slot is emptied
                // before and built anew after. The element itself is not loaded yet: the slot just
                // keeps the variable and the int register with the index, because a later = may
                // turn it into a target.
                pos_ = wordEnd + 1;
                cur() = PreCode{};
                int reg = -1;
                TRY(compileIndex(reg));
                PreCode& r = cur();
                r = PreCode{};
                r.kind = v->type == OX_Variable::kFloatArray ? kFloatElement : kIntElement;
                r.value.var = v;
                r.indexReg = reg;
                OX_SCRIPT_LOG(logLevel_, kLogTrace, "PrePointer after Arrayauswertung: %d, i_ix: %d r.Register: %d\n",
                              prePointer_, iIx_, reg);
                return kContinue;
            }
            // Without an index an array can just be handed over as an argument; elsewhere there is
            // no single value to work with.
            if (c.mode != kModeArguments) return kErrWholeArray;
            PreCode& r = cur();
            r = PreCode{};
            r.kind = v->type == OX_Variable::kFloatArray ? kFloatArrayRef : kIntArrayRef;
            r.value.var = v;
            return kContinue;
        }
        PreCode& r = cur();
        r = PreCode{};
        r.kind = v->type == OX_Variable::kFloat ? kFloatVar : kIntVar;
        r.value.var = v;
        return kContinue;
    }

    if (isControlKeyword(w)) {
        if (c.prefixFlag) return kErrKeywordAfterPrefix;
        return control(c, w, t);
    }

    if (c.mode == kModeParams && !c.declFlag) return kErrParameterList;

    bool paren = t.ch == '(' || (isBlank(t.ch) && t.next == '(');
    if (paren) {
        if (const OX_FunctionRecord* f = keywords_->findFunction(w)) {
            pos_ = t.ch == '(' ? t.pos + 1 : t.pos + 2;
            OX_Symbol* sym = f->symbol;
            // A negative codeEnd marks a function whose body is not finished. The one being
            // compiled right now is let through, so a function can call itself.
            if (sym && sym->codeEnd < 0 && sym != currentFunction_) {
                OX_STD::print("ERROR: function '%s' has no complete body, line %d\n", w, line_);
                return kErrIncompleteFunction;
            }
            c.atStart = false;
            return compileCall(c, f->signature, f->signatureLength, false, f->routine, sym, sym != nullptr);
        }
        if (c.declFlag) return defineFunction(c, w, t);
        return kErrUnknownFunction;
    }

    if (c.declFlag) return declare(c, w, t);
    if (!isBlank(t.ch) && t.next == '(') return kErrMalformedCall;
    if (at(wordEnd) == '[') return kErrObjectWithoutDot;
    OX_STD::print("ERROR: unknown name '%s' in line %d\n", w, line_);
    return kErrUnknownName;
}

// Reads digits with at most one point. A leading point gets a 0 in front, so .5 is scanned as 0.5;
// the point alone makes the literal a float, so 2. is a float and 2 an int. The suffix f is
// accepted just after a number with a point. A sign is not part of the number but a prefix
// operator, which foldPrefixes() works into the literal later.
int OX_MachineCompiler::number(Ctx& c) {
    char buf[kMaxWordLength + 2];
    int n = 0;
    int p = pos_;
    bool dot = false;
    if (at(p) == '.') buf[n++] = '0';
    for (;;) {
        char ch = at(p);
        if (ch == '.') {
            if (dot) return kErrSecondPoint;
            dot = true;
        } else if (!isDigit(ch)) {
            break;
        }
        if (n >= kMaxWordLength) return kErrNameTooLong;
        buf[n++] = ch;
        ++p;
    }
    buf[n] = 0;
    if (at(p) == 'f') {
        if (!dot) return kErrSuffixOnInt;
        ++p;
    }
    PreCode& r = cur();
    // An operator would have opened a new slot, so a filled one means two operands side by side,
    // as in 3 4.
    if (r.kind != kEmptySlot) {
        OX_STD::print("ERROR: number %s follows an operand in line %d\n", buf, line_);
        return kErrNumberAfterOperand;
    }
    r = PreCode{};
    if (dot) {
        float f = 0.f;
        OX_STD::SScanf(buf, "%f", &f);
        r.kind = kFloatLiteral;
        r.value.f = f;
    } else {
        int i = 0;
        OX_STD::SScanf(buf, "%d", &i);
        r.kind = kIntLiteral;
        r.value.i = i;
    }
    pos_ = p;
    c.atStart = false;
    return kContinue;
}

// Expects pos_ just behind "[" and leaves it behind "]". The value is asked for as int, so a float
// index is moved into an int register. That register stays taken after the return, because the
// load or store using it is emitted later, when the statement is written.
int OX_MachineCompiler::compileIndex(int& reg) {
    Result res;
    res.single(1);
    int start = prePointer_;
    pre_[start] = PreCode{};
    TRY(compile(kModeIndex, &res, nullptr));
    prePointer_ = start;
    pre_[start] = PreCode{};
    if (res.e[0].reg < 0) return kErrEmptyIndex;
    reg = res.e[0].reg;
    return kContinue;
}

// Builds the lookup name with each subscript replaced by "@" and keeps the index registers aside:
// osc[i + 1].freq is looked up as osc@.freq, with the register of i + 1 in regs[0] and -1 for the
// component without a subscript. One table entry thus serves all index values. What the table
// finds is either a method, compiled as a call, or a value that fills the current slot.
int OX_MachineCompiler::objectName(Ctx& c, const char* first) {
    char name[kMaxObjectName + 1];
    int len = 0;
    int8_t regs[OXM_ObjectAccessor::kIndexCount];
    for (auto& r : regs) r = -1;
    auto append = [&](char ch) {
        if (len >= kMaxObjectName) return false;
        name[len++] = ch;
        return true;
    };
    for (const char* s = first; *s; ++s)
        if (!append(*s)) return kErrNameTooLong;

    int comps = 1;
    int p = pos_;
    cur() = PreCode{};
    // pos_ has to follow p into the subscript, since compileIndex() reads from pos_, and p takes
    // the new position over afterwards.
    auto subscript = [&](int component) {
        pos_ = p + 1;
        int reg = -1;
        TRY(compileIndex(reg));
        regs[component] = static_cast<int8_t>(reg);
        p = pos_;
        return append('@') ? kContinue : kErrNameTooLong;
    };
    if (at(p) == '[') TRY(subscript(0));
    if (at(p) != '.') {
        OX_STD::print("Huh? We should have a point here\n");
        return kErrObjectComponent;
    }
    while (at(p) == '.') {
        ++p;
        // The first word counts as component 1, so the limit also keeps comps - 1 inside regs.
        if (++comps > OXM_ObjectAccessor::kIndexCount) return kErrTooManyComponents;
        if (!append('.')) return kErrNameTooLong;
        char ch = at(p);
        if (isDigit(ch)) {
            name[len] = 0;
            OX_STD::print("UGH! in '%s' read '%c' next '%c'\n", name, ch, at(p + 1));
            return kErrDigitInObjectName;
        }
        if (ch == '(') return kErrParenInObjectName;
        if (!isWordStart(ch)) return kErrObjectComponent;
        while (isWordChar(at(p)))
            if (!append(at(p++))) return kErrNameTooLong;
        if (at(p) == '[') TRY(subscript(comps - 1));
    }
    name[len] = 0;
    pos_ = p;
    Term t = terminator(p);
    bool method = t.ch == '(' || (isBlank(t.ch) && t.next == '(');
    if (!method && !isBlank(t.ch) && t.next == '(') return kErrMalformedCall;
    c.atStart = false;
    if (method) {
        OX_AudioObjectMethod* m = keywords_->findObjectMethod(name);
        if (!m) {
            OX_STD::print("ERROR: unknown object method '%s' in line %d\n", name, line_);
            return kErrUnknownObject;
        }
        // The index registers travel in the method object, as the call instruction has room for
        // just one pointer and the two first argument registers. Components without a subscript
        // are overwritten with -1.
        for (int k = 0; k < OXM_ObjectAccessor::kIndexCount; ++k) m->indexRegisters[k] = regs[k];
        pos_ = t.ch == '(' ? t.pos + 1 : t.pos + 2;
        int sigLen = static_cast<int>(strnlen(m->signature, sizeof m->signature));
        return compileCall(c, m->signature, sigLen, true, objectMethodRoutine(), m, false);
    }
    OXM_ObjectAccessor* a = keywords_->findObject(name);
    if (!a) {
        OX_STD::print("ERROR: unknown object '%s' in line %d\n", name, line_);
        return kErrUnknownObject;
    }
    for (int k = 0; k < OXM_ObjectAccessor::kIndexCount; ++k) a->indexRegisters[k] = regs[k];
    PreCode& r = cur();
    r = PreCode{};
    r.kind = a->intResult ? kIntObject : kFloatObject;
    r.value.obj = a;
    return kContinue;
}

// Answers the number of characters read, blanks on both sides included, or 0 when there is no
// digit: for " 16 " it is 4 and size is 16. At most eight digits are taken, which fits an int; a
// ninth stays unread, and the caller then misses the "]" there.
int OX_MachineCompiler::readArraySize(int p, int& size) const {
    int start = p;
    while (isBlank(at(p))) ++p;
    char digits[9];
    int n = 0;
    while (n < 8 && isDigit(at(p))) digits[n++] = at(p++);
    if (n == 0) return 0;
    digits[n] = 0;
    size = 0;
    OX_STD::SScanf(digits, "%d", &size);
    while (isBlank(at(p))) ++p;
    return p - start;
}

// Handles three cases: a function parameter, an array and a plain variable. A parameter is also
// entered in the symbol of the current function and consumes its "," or ")" here. Arrays and plain
// variables leave their reference in the current slot, so that a following = finds its target.
int OX_MachineCompiler::declare(Ctx& c, const char* name, const Term& t) {
    bool bracket = t.ch == '[' || (isBlank(t.ch) && t.next == '[');
    if (c.mode == kModeParams) {
        if (bracket) return kErrParameterList;
        if (!currentFunction_) return kErrParameterOutsideFunction;
        if (c.declType < 0) return kErrNoType;
        OX_Symbol* sym = currentFunction_;
        // The signature starts with the result letter, so its length minus 1 is the number of
        // parameters so far. For float f(int a, float b) it grows from F over FI to FIF, and a and
        // b land in params[0] and params[1].
        int params = sym->signatureLength - 1;
        if (params >= OX_Symbol::kMaxParams) return kErrTooManyParameters;
        OX_Variable* v = declareVariable(name, c.declType == 2 ? 18 : c.declType, 0, 0);
        if (!v) return kErrCannotCreate;
        v->scopeLevel = scopeLevel();
        sym->params[params] = v;
        sym->signature[sym->signatureLength++] = c.declType == 0 ? 'F' : 'I';
        char f = isBlank(t.ch) ? t.next : t.ch;
        int fpos = isBlank(t.ch) ? t.pos + 1 : t.pos;
        if (f == ',') {
            pos_ = fpos + 1;
            // Clearing the statement state also drops the type, so each parameter needs its own:
            // (int a, b) is refused at b.
            resetStatement(c);
            return kContinue;
        }
        if (f == ')') {
            pos_ = fpos + 1;
            OX_SCRIPT_LOG(logLevel_, kLogTrace, "returning from Compile_Scope in line %d\n", line_);
            return kReturnNow;
        }
        OX_STD::print("ugh, strange end of FunctionArgs definition: '%c' '%c' in line %d\n", f, at(fpos + 1), line_);
        return kErrParameterList;
    }
    if (bracket) {
        if (t.ch != '[' || t.pos != pos_) return kErrArrayNotFollowedByBracket;
        int size = 0;
        int used = readArraySize(pos_ + 1, size);
        if (used == 0) return kErrCannotCreate;
        pos_ += 1 + used;
        if (at(pos_) != ']') return kErrArraySizeNotClosed;
        ++pos_;
        if (size < 1) return kErrArraySizeBelowOne;
        if (c.declType < 0) return kErrNoType;
        OX_Variable* v = declareVariable(name, c.declType == 2 ? 18 : c.declType, size, 0);
        if (!v) return kErrCannotCreate;
        v->scopeLevel = scopeLevel();
        PreCode& r = cur();
        r = PreCode{};
        r.kind = v->type == OX_Variable::kFloatArray ? kFloatArrayRef : kIntArrayRef;
        r.value.var = v;
        c.declaredArray = true;
        c.declFlag = false;
        c.atStart = false;
        return kContinue;
    }
    if (c.declType < 0) return kErrNoType;
    OX_Variable* v = declareVariable(name, c.declType == 2 ? 18 : c.declType, 0, 0);
    if (!v) return kErrCannotCreate;
    v->scopeLevel = scopeLevel();
    PreCode& r = cur();
    r = PreCode{};
    r.kind = v->type == OX_Variable::kFloat ? kFloatVar : kIntVar;
    r.value.var = v;
    r.opcode = kNop;
    c.atStart = false;
    char f = isBlank(t.ch) ? t.next : t.ch;
    int fpos = isBlank(t.ch) ? t.pos + 1 : t.pos;
    // The character after the name decides. After a comma declFlag and declType stay set, so in
    // float a, b = 2; the word b is declared as float as well. Once an = follows, declFlag is
    // cleared, and a later comma at statement level is an error.
    if (f == ',') {
        // The next name of the same type; this one needs no code.
        pos_ = fpos + 1;
        cur() = PreCode{};
        return kContinue;
    }
    if (f == '=' || f == ';') {
        c.declFlag = false;
        return kContinue;
    }
    return kErrAfterDeclaredName;
}

// Emits a branch, the body and a return, so that running the block jumps over the body, which is
// then reached by calls alone. A block can define one function. The symbol belongs to the
// unique_ptr until its parameters are read, so an error there frees it; afterwards the pointer
// goes to the symbol table and s is used just for reference.
int OX_MachineCompiler::defineFunction(Ctx& c, const char* name, const Term& t) {
    if (c.mode == kModeParams) return kErrParameterList;
    if (definedInBlock_) return kErrSecondDefinition;
    if (std::strlen(name) >= OX_Symbol::kNameSize - 1) {
        OX_STD::print("ERROR can't create function %s: name too long\n", name);
        return kErrCannotCreate;
    }
    definedInBlock_ = true;
    int branchAt = ip_;
    TRY(emit(kBranch, 0, 0, 16, 1));
    auto sym = std::make_unique<OX_Symbol>();
    sym->codeStart = ip_;
    std::strcpy(sym->name, name);
    sym->signature[0] = c.declType == 0 ? 'F' : c.declType == 1 ? 'I' : 'C';
    sym->signatureLength = 1;
    currentFunction_ = sym.get();
    OX_SCRIPT_LOG(logLevel_, kLogTrace, "entering Function definition for '%s'", name);
    enterScope();
    pos_ = t.ch == '(' ? t.pos + 1 : t.pos + 2;
    OX_SCRIPT_LOG(logLevel_, kLogTrace, "gonna Compile_FunctionArgs\n");
    int saveF = fIx_, saveI = iIx_;
    TRY(compile(kModeParams, nullptr, nullptr));
    OX_Symbol* s = sym.release();
    // Entered before the body is compiled, so that the body can find its own name.
    keywords_->pushSymbolTable(s);
    OX_SCRIPT_LOG(logLevel_, kLogNormal, "Okay, Symbol '%s' has %d Arguments: %s\n", s->name, s->signatureLength - 1,
                  s->signature);
    // The body counts its registers from 0 again; the values of the surrounding code are restored
    // below from saveF and saveI.
    fIx_ = iIx_ = 0;
    inFunction_ = true;
    bool savedLoop = inLoop_;
    inLoop_ = false;
    Result fr;
    // The value goes to register 0 of the result type. The same record is passed as result and as
    // fnResult, so a return statement and a plain expression statement of the body both deliver
    // there.
    fr.e[0] = ResultEntry{s->signature[0] == 'I' ? 1 : 0, 0, -1, true};
    fr.e[1] = ResultEntry{};
    TRY(compile(kModeScope, &fr, &fr));
    inFunction_ = false;
    inLoop_ = savedLoop;
    leaveScope();
    if (ip_ == 0 || code_[static_cast<size_t>(ip_ - 1)].opcode != kRTS) TRY(emit(kRTS, 0, 0, 16, 0));
    // Offsets count from the branch itself. With the branch at 10 and the body ending at 15, ip_
    // is 16 and the offset becomes 6.
    code_[static_cast<size_t>(branchAt)].imm.i = ip_ - branchAt;
    s->codeEnd = ip_;
    currentFunction_ = nullptr;
    fIx_ = saveF;
    iIx_ = saveI;
    c.stmtDone = true;
    return c.mode == kModeScope && c.depth == 0 ? kReturnNow : kContinue;
}

// Compiles the arguments into registers in a row for each type, emits the call, and turns the
// current slot into its result. The first signature letter is the result type, the others are the
// parameters; f and i, for whole arrays, are accepted for methods. pos_ must be just behind "(".
int OX_MachineCompiler::compileCall(Ctx& c, const char* sig, int sigLen, bool method, OX_Routine routine,
                                    void* immediate, bool isUserFunction) {
    int params = sigLen - 1;
    if (params < 0) return kErrBadSignature;
    if (params > OX_Symbol::kMaxParams) return kErrTooManyParameters;
    Result res;
    for (int k = 0; k < params; ++k) {
        char letter = sig[k + 1];
        int type = letter == 'F' ? 0 : letter == 'I' ? 1 : method && letter == 'f' ? 2 : method && letter == 'i' ? 3 : -3;
        if (type == -3) return kErrBadSignature;
        res.e[k] = ResultEntry{type, -1, -1, false};
    }
    // The blank entry ends the list for writeLine().
    res.e[params] = ResultEntry{};
    char resultLetter = sig[0];
    if (resultLetter != 'F' && resultLetter != 'I') return kErrBadSignature;
    int saveF = fIx_, saveI = iIx_;
    cur() = PreCode{};
    int start = prePointer_;
    OX_SCRIPT_LOG(logLevel_, kLogTrace, "NumArguments: %d - f_ix: %d, i_ix:%d\n", params, fIx_, iIx_);
    TRY(compile(kModeArguments, &res, nullptr));
    // Read straight after compile(), because each closed argument list, group or initialiser
    // overwrites argCount_.
    if (argCount_ != params) return kErrArgumentCount;
    fIx_ = saveF;
    iIx_ = saveI;
    // The call needs the first argument register of each type, which can lie above the saved
    // counter. In f(g(x), 2.0) the result of g takes float register 0, so the arguments of f are
    // moved to 1 and 2; a becomes 1, and the result of f then reuses register 1. Without an
    // argument of a type the saved counter stands.
    for (int k = 0; k < params; ++k)
        if (res.e[k].type == 0) {
            fIx_ = res.e[k].firstReg;
            break;
        }
    for (int k = 0; k < params; ++k)
        if (res.e[k].type >= 1) {
            iIx_ = res.e[k].firstReg;
            break;
        }
    int a = fIx_, b = iIx_;
    bool floatResult = resultLetter == 'F';
    if (floatResult) {
        if (fIx_ >= kRegisters) return kErrFloatRegisters;
        ++fIx_;
    } else {
        if (iIx_ >= kRegisters) return kErrIntRegisters;
        ++iIx_;
    }
    // a and b also tell how many registers below the arguments may still be in use around the
    // call; for script functions that number is limited.
    if (isUserFunction && (a > kMaxSavedRegisters || b > kMaxSavedRegisters)) {
        OX_STD::print("ERROR: too many values in use around a call in line %d\n", line_);
        return kErrTooManyLiveRegisters;
    }
    OX_Instruction rec;
    rec.info = static_cast<uint8_t>(method ? (floatResult ? 10 : 11) : (floatResult ? 12 : 13));
    rec.opcode = static_cast<uint8_t>(method ? (floatResult ? kCallObjF : kCallObjI) : (floatResult ? kCallF : kCallI));
    rec.opA = static_cast<uint8_t>(a);
    rec.opB = static_cast<uint8_t>(b);
    rec.imm.p = immediate;
    rec.routine = routine;
    OX_SCRIPT_LOG(logLevel_, kLogTrace, "Creating %s f:%d, i:%d at code pos %d\n", method ? "method call" : "call", a, b,
                  ip_);
    TRY(emitRecord(rec));
    // The call is already emitted, so the slot just names the register with the result, and load()
    // emits nothing for it.
    prePointer_ = start;
    PreCode& r = cur();
    r = PreCode{};
    r.kind = floatResult ? kFloatResult : kIntResult;
    r.reg = floatResult ? a : b;
    c.atStart = false;
    return kContinue;
}

// ---------------------------------------------------------------------------
// Control statements

bool OX_MachineCompiler::peekElse(int& p, int& lines) const {
    // Works on copies of position and line that the caller takes over when the answer is true.
    // When there is no else, the blanks and line ends are read again by compile(), which then
    // counts the lines once. The test of the character after the word keeps a name such as
    // elsewhere from matching.
    for (;;) {
        char ch = at(p);
        if (isBlank(ch)) {
            ++p;
        } else if (isLineEnd(ch)) {
            char nx = at(p + 1);
            ++p;
            if (isLineEnd(nx) && nx != ch) ++p;
            ++lines;
        } else if (ch == '/' && (at(p + 1) == '/' || at(p + 1) == '*')) {
            p = skipComment(p, &lines);
        } else {
            break;
        }
    }
    if (at(p) == 'e' && at(p + 1) == 'l' && at(p + 2) == 's' && at(p + 3) == 'e' && !isWordChar(at(p + 4))) {
        p += 4;
        return true;
    }
    return false;
}

int OX_MachineCompiler::control(Ctx& c, const char* w, const Term& t) {
    if (!std::strcmp(w, "if")) return compileIf(c, t);
    if (!std::strcmp(w, "for")) return compileFor(c, t);
    // A proper else is consumed by compileIf(), so one that arrives here has no if before it.
    if (!std::strcmp(w, "else")) return c.atStart ? kErrElse : kErrKeywordInside;
    if (!std::strcmp(w, "break")) {
        if (c.mode == kModeBlock) return kErrBreakAtTop;
        if (c.mode != kModeScope || !c.atStart) return kErrKeywordInside;
        if (!inLoop_) return kErrBreakOutsideLoop;
        if (!(t.ch == ';' || (isBlank(t.ch) && t.next == ';'))) return kErrBreakWithoutSemicolon;
        pos_ = t.ch == ';' ? t.pos + 1 : t.pos + 2;
        // The target is not known yet. Info 25 marks the branch for compileFor(), which fills in
        // the offset when the loop is complete.
        TRY(emit(kBranch, 0, 0, 25, 1));
        c.stmtDone = true;
        return c.mode == kModeScope && c.depth == 0 ? kReturnNow : kContinue;
    }
    // return
    if (!inFunction_) return kErrReturnOutsideFunction;
    if (!c.atStart) return kErrKeywordInside;
    if (!c.fnResult) return kErrReturnWithoutResult;
    // The rest of the statement is compiled like an expression statement whose value goes to the
    // return register. A bare return; writes nothing and leaves just the kRTS.
    TRY(compile(kModeScope, c.fnResult, c.fnResult));
    TRY(emit(kRTS, 0, 0, 16, 0));
    OX_SCRIPT_LOG(logLevel_, kLogTrace, "returning from Compile_Scope after RETURN(); in line %d\n", line_);
    c.stmtDone = true;
    return c.mode == kModeScope && c.depth == 0 ? kReturnNow : kContinue;
}

// Emits: branch if false, body, load 1 into the condition register, and with an else also branch
// if true and the else body. The first branch lands behind the load. With the condition false the
// register still holds 0 there, so the second branch is not taken and the else body runs.
int OX_MachineCompiler::compileIf(Ctx& c, const Term& t) {
    if (!c.atStart) return kErrKeywordInside;
    if (!(t.ch == '(' || (isBlank(t.ch) && t.next == '('))) return kErrNoParenAfterKeyword;
    pos_ = t.ch == '(' ? t.pos + 1 : t.pos + 2;
    Result cond;
    cond.single(1);
    cur() = PreCode{};
    TRY(compile(kModeParens, &cond, nullptr));
    int r = cond.e[0].reg;
    if (r < 0) return kErrEmptyParens;
    prePointer_ = c.startPointer;
    cur() = PreCode{};
    int skip = ip_;
    TRY(emit(kBranchFalse, r, 0, 16, 1));
    TRY(compile(kModeScope, c.fnResult, c.fnResult));
    // The body may have used this register for its own values, since statements count registers
    // from 0. Setting it to 1 again makes sure that the branch in front of the else body is taken
    // after the body has run.
    TRY(emit(kLoadConstI, r, 0, 16, 1));
    // Patched after the load so that the false path skips it: with the branch at 5 and the load at
    // 9, ip_ is 10 and the offset is 5.
    code_[static_cast<size_t>(skip)].imm.i = ip_ - skip;
    OX_SCRIPT_LOG(logLevel_, kLogTrace, "if not taken branches %d ByteCodes to to %d\n", ip_ - skip, ip_);
    int p = pos_, lines = 0;
    if (peekElse(p, lines)) {
        pos_ = p;
        line_ += lines;
        int other = ip_;
        TRY(emit(kBranchTrue, r, 0, 16, 1));
        TRY(compile(kModeScope, c.fnResult, c.fnResult));
        code_[static_cast<size_t>(other)].imm.i = ip_ - other;
        OX_SCRIPT_LOG(logLevel_, kLogTrace, "if taken branches else %d ByteCodes to to %d\n", ip_ - other, ip_);
    }
    fIx_ = iIx_ = 0;
    c.stmtDone = true;
    return c.mode == kModeScope && c.depth == 0 ? kReturnNow : kContinue;
}

// Emits: start statement, condition, branch out if false, body, increment, branch back to the
// condition. The scope opened here also covers the start statement, so a variable declared there
// ends with the loop. Start and condition are compiled as statements, each up to its ";".
int OX_MachineCompiler::compileFor(Ctx& c, const Term& t) {
    if (!c.atStart) return kErrKeywordInside;
    if (!(t.ch == '(' || (isBlank(t.ch) && t.next == '('))) return kErrNoParenAfterKeyword;
    pos_ = t.ch == '(' ? t.pos + 1 : t.pos + 2;
    OX_SCRIPT_LOG(logLevel_, kLogTrace, "Starting FOR in line %d\n", line_);
    bool savedLoop = inLoop_;
    inLoop_ = true;
    enterScope();
    TRY(compile(kModeScope, nullptr, nullptr));
    int top = ip_;
    Result cond;
    cond.single(1);
    // Makes semicolon() load a 1 when the condition is left out, so for (;;) runs until a break.
    cond.emptyIsTrue = true;
    TRY(compile(kModeScope, &cond, nullptr));
    if (cond.e[0].reg < 0) return kErrEmptyParens;
    int exitBranch = ip_;
    TRY(emit(kBranchFalse, cond.e[0].reg, 0, 16, 1));

    // The increment runs after the body: find it now, compile it later.
    int nStart = pos_, p = pos_, depth = 0, nLines = 0;
    // Finds the ")" that closes the head: inner parentheses raise and lower depth, and the search
    // ends at the one met with depth 0. Lines are counted on the way, because the body is compiled
    // before the increment and needs the right line number.
    for (;;) {
        char ch = at(p);
        if (!ch) return kErrIncrementTooLong;
        if (ch == '(') ++depth;
        if (ch == ')' && depth-- == 0) break;
        if (isLineEnd(ch)) {
            char nx = at(p + 1);
            if (isLineEnd(nx) && nx != ch) ++p;
            ++nLines;
        }
        ++p;
        if (p - nStart > kMaxIncrement) return kErrIncrementTooLong;
    }
    int nEnd = p;
    int lineAtIncrement = line_;
    pos_ = nEnd + 1;
    line_ += nLines;
    TRY(compile(kModeScope, c.fnResult, c.fnResult));
    int afterBody = pos_, lineAfterBody = line_;

    // While the increment is compiled, the ")" at nEnd reads as ";", so it forms an ordinary
    // statement. The former values are restored before the error test, so that neither an
    // enclosing loop nor a failed compile is left with the wrong override.
    int savedOverride = overridePos_;
    char savedChar = overrideChar_;
    overridePos_ = nEnd;
    overrideChar_ = ';';
    pos_ = nStart;
    line_ = lineAtIncrement;
    int rn = compile(kModeScope, nullptr, nullptr);
    overridePos_ = savedOverride;
    overrideChar_ = savedChar;
    TRY(rn);
    pos_ = afterBody;
    line_ = lineAfterBody;

    int back = ip_;
    // Offsets are relative to the branch: with the condition at 10, its exit branch at 13 and this
    // branch at 19, it gets -9, and the exit branch gets 20 - 13 = 7.
    TRY(emit(kBranch, 0, 0, 16, top - back));
    code_[static_cast<size_t>(exitBranch)].imm.i = ip_ - exitBranch;
    // Branches still marked 25 belong to this loop, because an inner loop has already patched its
    // own and set their info to 16. They go to the first instruction behind the loop.
    for (int k = exitBranch + 1; k < back; ++k) {
        OX_Instruction& in = code_[static_cast<size_t>(k)];
        if (in.opcode == kBranch && in.info == 25) {
            in.imm.i = ip_ - k;
            in.info = 16;
        }
    }
    inLoop_ = savedLoop;
    leaveScope();
    OX_SCRIPT_LOG(logLevel_, kLogTrace, "Finished FOR in line %d\n", line_);
    fIx_ = iIx_ = 0;
    c.stmtDone = true;
    return c.mode == kModeScope && c.depth == 0 ? kReturnNow : kContinue;
}

// ---------------------------------------------------------------------------
// Punctuation and operators

int OX_MachineCompiler::semicolon(Ctx& c) {
    // Ends a statement in one of three ways: a missing condition becomes the constant 1, a
    // statement with an operator or a wanted value is written, and the rest needs no more code.
    // The last case covers a bare declaration and a lone call, whose instruction compileCall() has
    // already emitted.
    if (c.mode >= kModeParams) return kErrSemicolonInside;
    ++pos_;
    int start = c.startPointer;
    PreCode& r = cur();
    bool single = prePointer_ == start;
    bool empty = single && r.kind == kEmptySlot && r.opcode == 0;
    // The last operand has no operator behind it; marking it as a value end is what makes
    // writeLine() deliver its value.
    if (r.opcode == 0) r.opcode = kValueEnd;
    if (c.result && c.result->emptyIsTrue && empty) {
        int reg = -1;
        TRY(allocate(true, reg));
        c.result->e[0].reg = reg;
        c.result->e[0].firstReg = reg;
        TRY(emit(kLoadConstI, reg, 0, 16, 1));
        TRY(emit(kEndOfLine, 0, 0, 16, line_));
    } else if ((c.result && !empty) || !single) {
        TRY(writeLine(start, c.result));
        TRY(emit(kEndOfLine, 0, 0, 16, line_));
    } else {
        OX_SCRIPT_LOG(logLevel_, kLogTrace, "nothing to write in Line %d\n", line_);
    }
    clearSlots(start, prePointer_);
    prePointer_ = start;
    // No value stays in a register from one statement to the next, so both counters start again at
    // 0.
    fIx_ = iIx_ = 0;
    c.stmtDone = true;
    if (c.mode == kModeScope && c.depth == 0) {
        OX_SCRIPT_LOG(logLevel_, kLogTrace, "returning from Compile_Scope after ; in line %d\n", line_);
        return kReturnNow;
    }
    return kContinue;
}

int OX_MachineCompiler::closeList(Ctx& c) {
    // ")" of a group or an argument list.
    if (c.mode != kModeParens && c.mode != kModeArguments) return kErrCloseParen;
    ++pos_;
    int start = c.startPointer;
    bool empty = prePointer_ == start && cur().kind == kEmptySlot && cur().opcode == 0;
    if (c.mode == kModeArguments) {
        if (empty) {
            // The slot is empty, so nothing is written.
            argCount_ = 0;  // so only a callee without parameters accepts it
            return kReturnNow;
        }
        int count = 0;
        // Slots with an operator keep it; those without one end an argument. In f(a, b + 1) the
        // comma has marked a, b carries the +, and 1 is marked here, which makes 2. The count is
        // taken before writeLine(), because that clears the slots.
        for (int k = start; k <= prePointer_; ++k) {
            if (pre_[k].opcode < 2) pre_[k].opcode = kArgumentEnd;
            if (pre_[k].opcode == kArgumentEnd) ++count;
        }
        if (count) OX_SCRIPT_LOG(logLevel_, kLogTrace, "%d argument markers\n", count);
        TRY(writeLine(start, c.result));
        argCount_ = count;
        return kReturnNow;
    }
    if (empty) return kErrEmptyParens;
    int count = 0;
    // Operands without an operator end the value of the group.
    for (int k = start; k <= prePointer_; ++k)
        if (pre_[k].opcode < 3) {
            pre_[k].opcode = kValueEnd;
            ++count;
        }
    OX_SCRIPT_LOG(logLevel_, kLogTrace, "Compile_Parenthesis startPointer: %d PrePointer: %d IP: %d\n", start,
                  prePointer_, ip_);
    TRY(writeLine(start, c.result));
    argCount_ = count;
    return kReturnNow;
}

int OX_MachineCompiler::initialiser(Ctx& c) {
    // "= { e0, e1, ... }" after a freshly declared array.
    PreCode& arr = cur();
    // Taken now, because the slot is emptied before this method ends.
    OX_Variable* v = arr.value.var;
    bool isFloat = arr.kind == kFloatArrayRef;
    arr.opcode = kAssign;
    int p = pos_ + 1;
    while (isBlank(at(p))) ++p;
    if (at(p) != '{') return kErrAssignTarget;
    pos_ = p + 1;
    int arrayPointer = prePointer_;
    // The values are compiled one slot further on, so the array reference stays untouched below
    // them.
    TRY(openSlot());
    Result res;
    res.single(isFloat ? 0 : 1);
    TRY(compile(kModeInitList, &res, nullptr));
    prePointer_ = arrayPointer;
    if (argCount_ > v->count) {
        OX_STD::print("NumArguments %d -> %s length %d\n", argCount_, v->name, v->count);
        return kErrTooManyInitialisers;
    }
    OX_SCRIPT_LOG(logLevel_, kLogTrace, "Array init with %d arguments.... '%c' '%c'\n", argCount_, at(pos_),
                  at(pos_ + 1));
    // Element l was moved into the l-th register from the first one.
    for (int l = 0; l < argCount_; ++l) {
        int idx = -1;
        TRY(allocate(true, idx));
        TRY(emit(kLoadConstI, idx, 0, kIntLiteral, l));
        TRY(emit(isFloat ? kStoreFIdx : kStoreIIdx, res.e[0].firstReg + l, idx, isFloat ? kFloatElement : kIntElement,
                 v->index));
    }
    // With the slot empty again, the ";" that follows finds nothing to write.
    cur() = PreCode{};
    c.declaredArray = false;
    return kContinue;
}

// An operator is kept in the slot of its left operand, and a new slot is opened for the right one.
// Whether the current slot is empty tells a prefix from a binary operator: in a - -b the first
// minus finds a and is binary, the second finds an empty slot and becomes a marker.
int OX_MachineCompiler::operatorChar(Ctx& c, char ch, char nx) {
    PreCode& r = cur();
    bool empty = r.kind == kEmptySlot && r.opcode == 0;
    auto binary = [&](int opcode, int width) {
        r.opcode = opcode;
        pos_ += width;
        return openSlot();
    };
    // The kind is tested before anything changes, so a literal or a group on the left is refused
    // with its slot intact.
    auto compound = [&](int opcode) { return isVariableLike(r.kind) ? binary(opcode, 2) : kErrAssignTarget; };
    // The marker slot has no operand of its own; writeLine() later copies the kind and value of
    // the slot after it.
    auto prefix = [&](int opcode, int width, bool step) {
        r.kind = kPrefixMarker;
        r.opcode = opcode;
        if (step) c.prefixFlag = true;
        pos_ += width;
        return openSlot();
    };
    switch (ch) {
        case '+':
        case '-': {
            bool plus = ch == '+';
            if (nx == ch) {
                if (isVariableLike(r.kind)) {
                    // Postfix: the original record steps after the statement,
                    // the copy carries the old value into the expression.
                    if (prePointer_ + 1 >= kPreCodeSize) return kErrTooManyOperands;
                    // The copy has no operator yet, so the next one attaches to it: a++ + 1
                    // becomes the three slots a with the step, a with +, and 1.
                    PreCode copy = r;
                    copy.opcode = 0;
                    r.opcode = plus ? kPostInc : kPostDec;
                    pre_[++prePointer_] = copy;
                    pos_ += 2;
                    return kContinue;
                }
                if (empty) {
                    OX_SCRIPT_LOG(logLevel_, kLogTrace, plus ? "PreInc!\n" : "PreDec!\n");
                    return prefix(plus ? kPreInc : kPreDec, 2, true);
                }
                return kErrStep;
            }
            if (nx == '=') return compound(plus ? kAddAssign : kSubAssign);
            if (empty) {
                if (plus) return kErrPlusWithoutOperand;
                OX_SCRIPT_LOG(logLevel_, kLogTrace, "Negative!\n");
                return prefix(kNegate, 1, false);
            }
            return binary(plus ? kAdd : kSub, 1);
        }
        case '*':
            if (nx == '=') return compound(kMulAssign);
            if (empty) return kErrStarWithoutOperand;
            return binary(kMul, 1);
        case '/':
            if (nx == '=') return compound(kDivAssign);
            if (empty) return kErrSlashWithoutOperand;
            return binary(kDiv, 1);
        case '<':
            if (nx == '=') return binary(kLessEq, 2);
            if (nx == '<') return binary(kShl, 2);
            return binary(kLess, 1);
        case '>':
            if (nx == '=') return binary(kGreaterEq, 2);
            if (nx == '>') return binary(kShr, 2);
            return binary(kGreater, 1);
        case '=':
            if (nx == '=') return binary(kEqual, 2);
            // Tested before the array case: a variable or element becomes an ordinary assignment,
            // while an array reference is accepted just for an initialiser straight after its
            // declaration.
            if (isVariableLike(r.kind)) return binary(kAssign, 1);
            if (empty) return kErrAssignWithoutTarget;
            if ((r.kind == kFloatArrayRef || r.kind == kIntArrayRef) && c.declaredArray) {
                OX_SCRIPT_LOG(logLevel_, kLogTrace, "it's a constant...\n");
                return initialiser(c);
            }
            return kErrAssignTarget;
        default:  // '!'
            if (nx == '=') return binary(kNotEqual, 2);
            if (empty) {
                OX_SCRIPT_LOG(logLevel_, kLogTrace, "Not!\n");
                return prefix(kNot, 1, false);
            }
            return kErrNotAfterOperand;
    }
}

int OX_MachineCompiler::punctuation(Ctx& c, char ch, char nx) {
    if (c.mode == kModeParams) {
        OX_SCRIPT_LOG(logLevel_, kLogTrace, "parsing into Compile_FunctionArgs: '%c' '%c'\n", ch, nx);
        return kErrParameterList;
    }
    // Braces are accepted just between statements, so this has to be known before the character is
    // handled.
    bool statementEmpty = prePointer_ == c.startPointer && cur().kind == kEmptySlot && cur().opcode == 0;
    switch (ch) {
        case ';': return semicolon(c);
        case '{':
            OX_SCRIPT_LOG(logLevel_, kLogTrace, "{ in line %d PrePointer %d\n", line_, prePointer_);
            if (c.mode <= kModeScope && statementEmpty && !c.declFlag) {
                ++pos_;
                enterScope();
                // depth belongs to this compile level; when it is back at 0, the "}" has closed
                // the block of a function, if or for body and ends that level.
                ++c.depth;
                c.stmtDone = true;
                return kContinue;
            }
            return kErrOpenBrace;
        case '}': {
            OX_SCRIPT_LOG(logLevel_, kLogTrace, "} in line %d PrePointer %d\n", line_, prePointer_);
            if (c.mode == kModeInitList) {
                ++pos_;
                if (statementEmpty && c.count == 0) {
                    argCount_ = 0;
                    return kReturnNow;
                }
                PreCode& last = cur();
                if (last.kind == kFloatArrayRef || last.kind == kIntArrayRef || last.kind >= 16)
                    return kErrArrayInInitialiser;
                if (last.opcode == 0) last.opcode = kValueEnd;
                TRY(writeLine(c.startPointer, c.result));
                // count holds the commas, so {1, 2, 3} gives 2 + 1 = 3 values.
                argCount_ = c.count + 1;
                return kReturnNow;
            }
            if (c.mode <= kModeScope && statementEmpty && !c.declFlag) {
                if (c.depth == 0) return kErrCloseBrace;
                ++pos_;
                leaveScope();
                OX_SCRIPT_LOG(logLevel_, kLogTrace, "closing scope... line %d\n", line_);
                --c.depth;
                c.stmtDone = true;
                return c.mode == kModeScope && c.depth == 0 ? kReturnNow : kContinue;
            }
            return kErrCloseBrace;
        }
        // The group is compiled from the current empty slot and its code is emitted at once, ahead
        // of the loads of the surrounding statement. Afterwards the slot just names the result
        // register, which stays reserved until the statement ends. The type is left open with -1,
        // and writeLine() settles it from the first operand.
        case '(': {
            PreCode& r = cur();
            if (r.kind != kEmptySlot) {
                OX_SCRIPT_LOG(logLevel_, kLogTrace, "Parenthesis on ByteCodeType %d\n", r.kind);
                return kErrParenAfterOperand;
            }
            if (r.opcode >= 2) return kErrParenAfterOperator;
            ++pos_;
            OX_SCRIPT_LOG(logLevel_, kLogTrace, "okay, going into Parens\n");
            Result res;
            res.single(-1);
            int start = prePointer_;
            TRY(compile(kModeParens, &res, nullptr));
            if (res.e[0].reg < 0) return kErrEmptyParens;
            prePointer_ = start;
            PreCode& g = cur();
            g = PreCode{};
            g.kind = res.e[0].type == 1 ? kIntResult : kFloatResult;
            g.reg = res.e[0].reg;
            c.atStart = false;
            return kContinue;
        }
        case ')': return closeList(c);
        case '[': return kErrBadBracket;
        case ']': {
            if (c.mode != kModeIndex) return kErrCloseBracketOutsideIndex;
            if (!c.result || statementEmpty) return kErrEmptyIndex;
            ++pos_;
            for (int k = c.startPointer; k <= prePointer_; ++k)
                if (pre_[k].opcode < 3) pre_[k].opcode = kValueEnd;
            TRY(writeLine(c.startPointer, c.result));
            return kReturnNow;
        }
        case ',': {
            if (c.mode != kModeInitList && c.mode != kModeArguments) return kErrComma;
            if (!c.result) return kErrCommaWithoutResult;
            PreCode& r = cur();
            // The comma completes a value: in an argument list it also moves on to the next
            // parameter, in an initialiser it just ends an element. An operand that carries an
            // operator keeps its opcode.
            if (c.mode == kModeArguments) {
                if (r.opcode < 2) r.opcode = kArgumentEnd;
            } else {
                if (r.kind == kFloatArrayRef || r.kind == kIntArrayRef || r.kind >= 16) return kErrArrayInInitialiser;
                if (r.opcode < 2) r.opcode = kValueEnd;
            }
            ++pos_;
            ++c.count;
            return openSlot();
        }
        case '.': return kErrStrayPoint;
        case '+':
        case '-':
        case '*':
        case '/':
        case '<':
        case '>':
        case '=':
        case '!':
            c.atStart = false;
            return operatorChar(c, ch, nx);
        case '?':
            if (nx == '>') {
                // The end mark counts just at the top level with no brace open; inside a function,
                // loop or block it is an error.
                if (c.mode != kModeBlock || c.depth != 0) return kErrEndInside;
                pos_ += 2;
                OX_SCRIPT_LOG(logLevel_, kLogTrace, "finished compile in Line %d\n", line_);
                return kReturnNow;
            }
            OX_SCRIPT_LOG(logLevel_, kLogTrace, "Conditional Operator not yet implemented. Line %d\n", line_);
            ++pos_;
            return kContinue;
        case '"':
            OX_SCRIPT_LOG(logLevel_, kLogNormal, "oh, a constant integer array\n");
            ++pos_;
            return kContinue;
        case '\'':
            OX_SCRIPT_LOG(logLevel_, kLogNormal, "oh, an integer constant\n");
            ++pos_;
            return kContinue;
        default: {
            auto u = static_cast<unsigned char>(ch);
            if (u < 32 || u >= 128) OX_STD::print("Ouch, read character %d on line %d\n", static_cast<int>(u), line_);
            OX_STD::print("ERROR: Unknown instruction in Line %d: '%c'\n", line_, ch);
            ++pos_;
            return kContinue;
        }
    }
}

// ---------------------------------------------------------------------------
// Code store

int OX_MachineCompiler::emitRecord(const OX_Instruction& record) {
    // Two records stay free for the block's final "end of line" and "stop".
    if (ip_ >= kCodeSize - 2) {
        // The message appears once, as pendingError_ is still 0 just at the first refusal;
        // compile() then returns the code at its next token.
        if (!pendingError_) OX_STD::print("ERROR: script code store full (%d instructions)\n", kCodeSize);
        pendingError_ = kErrCodeStoreFull;
        return kErrCodeStoreFull;
    }
    appendUnchecked(record);
    return kContinue;
}

// Grows the store by one record when needed and otherwise overwrites what is there, such as the
// stop record of the block before. Keeping within the size limit is left to the caller.
void OX_MachineCompiler::appendUnchecked(const OX_Instruction& record) {
    auto at = static_cast<size_t>(ip_);
    if (code_.size() <= at) code_.resize(at + 1);
    code_[at] = record;
    ++ip_;
}

// Builds a record from plain numbers. Branches are emitted with a preliminary offset of 1 and
// patched once the target is known. Pointers and float immediates need emitRecord() with a record
// filled by the caller.
int OX_MachineCompiler::emit(int opcode, int a, int b, int info, int32_t immediate) {
    OX_Instruction rec;
    rec.info = static_cast<uint8_t>(info);
    rec.opA = static_cast<uint8_t>(a);
    rec.opB = static_cast<uint8_t>(b);
    rec.opcode = static_cast<uint8_t>(opcode);
    rec.imm.i = immediate;
    rec.routine = instruction(opcode).routine;
    return emitRecord(rec);
}

// Lists from up to but not including to. Branches show the relative offset and, in parentheses,
// the position it leads to: 12 with offset -3 is shown as -3 (9).
void OX_MachineCompiler::writeListing(int from, int to) const {
    for (int k = from; k < to; ++k) {
        const OX_Instruction& in = code_[static_cast<size_t>(k)];
        if (in.opcode == kEndOfLine) {
            OX_STD::print("%d:\t eol\n", k);
        } else if (in.opcode >= kBranch && in.opcode <= kBranchFalse) {
            OX_STD::print("%d:\t %s %d (%d)\n", k, instruction(in.opcode).name, in.imm.i, k + in.imm.i);
        } else {
            OX_STD::print("%d:\t %d %s %d\n", k, in.opA, instruction(in.opcode).name, in.opB);
        }
    }
}

// ---------------------------------------------------------------------------
// Values by name

float OX_MachineCompiler::floatByName(const char* name) const {
    // Reads a variable by name and converts an int to float. An unknown name and an array both
    // give 0, so the answer alone does not tell a missing variable from one that holds 0.
    const OX_Variable* v = findAnyVariable(name);
    if (!v) return 0.f;
    if (v->type == OX_Variable::kFloat) return floatValue(v->index);
    if (v->type == OX_Variable::kInt) return static_cast<float>(intValue(v->index));
    return 0.f;
}

int OX_MachineCompiler::intByName(const char* name) const {
    const OX_Variable* v = findAnyVariable(name);
    if (!v) return 0;
    if (v->type == OX_Variable::kInt) return intValue(v->index);
    // Uses floatToInt() like foldPrefixes() does, so both conversions follow the same rule.
    if (v->type == OX_Variable::kFloat) return floatToInt(floatValue(v->index));
    return 0;
}

float OX_MachineCompiler::floatElement(const char* name, int element) const {
    const OX_Variable* v = findAnyVariable(name);
    if (!v || v->type != OX_Variable::kFloatArray) return 0.f;
    int size = 0;
    // floatArray() is not a const method, hence the cast; the array is just read here. An index
    // outside 0 to size - 1 gives 0.
    const float* a = const_cast<OX_MachineCompiler*>(this)->floatArray(v->index, &size);
    return a && element >= 0 && element < size ? a[element] : 0.f;
}

int OX_MachineCompiler::intElement(const char* name, int element) const {
    const OX_Variable* v = findAnyVariable(name);
    if (!v || v->type != OX_Variable::kIntArray) return 0;
    int size = 0;
    // The array is fetched anew on each call, and the bounds come from that same call.
    const int32_t* a = const_cast<OX_MachineCompiler*>(this)->intArray(v->index, &size);
    return a && element >= 0 && element < size ? a[element] : 0;
}

void OX_MachineCompiler::run(int start, int end) {
    // The address is taken for each run, because appending code can move the store to other
    // memory.
    machine_.run(code_.data(), static_cast<int>(code_.size()), start, end);
}
