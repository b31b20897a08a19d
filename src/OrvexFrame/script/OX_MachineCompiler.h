#pragma once
// The patch script machine: compiles the "<? ... ?>" blocks of a patch text
// into instructions of the threaded interpreter (OX_ScriptMachine) and runs
// each block once, right after it compiled.
//
// Lifetime: the patch reader creates one machine at the first block of a
// patch load, hands it every block in text order (variables, arrays and
// functions of one block stay available to the later ones), and deletes it
// when the text has been read; the deletion writes the variables to the log
// and clears the key-word manager's accessors and user functions.
//
// Threads: a machine is used by the one thread that loads the patch, which
// also deletes it. It holds its key-word manager's load lock from
// construction to destruction, so two loads that share a manager run one
// after the other; machines of different managers share nothing (the
// current function, the registers and the random generator are per
// machine) and may run at the same time.
//
// Use by the patch reader:
//   OX_MachineCompiler machine(&keyWords);            // at the first "<?"
//   int used = machine.compileAndRun(lt + 1, line);   // lt points at "<?"
//   ... continue reading at lt + 1 + used, line = machine.getLine() ...
//   machine.printVariables();                         // when the text ends
//
// Errors: a compile error writes "Error in Line %d: Code %d" and records the
// code, line and position in lastError(); the block is not run. A run that
// stops early records why in lastRun(). Nothing is thrown.
#include <cstdint>
#include <mutex>
#include <vector>

#include "OrvexFrame/script/KeyWordMan.h"
#include "OrvexFrame/script/OX_PScript.h"
#include "OrvexFrame/script/OX_ScriptInstructions.h"
#include "OrvexFrame/script/OX_ScriptLog.h"
#include "OrvexFrame/script/OX_ScriptMachine.h"
#include "OrvexFrame/script/OX_ScriptProgram.h"

class OX_MachineCompiler : public OX_PScript {
public:
    static constexpr int kCodeSize = 32768;       // instruction records
    static constexpr int kRegisters = OX_ScriptMachine::kRegisters;
    static constexpr int kPreCodeSize = 128;      // pending operands per statement
    static constexpr int kChainLimit = OX_ScriptMachine::kChainLimit;
    static constexpr int kMaxCallDepth = OX_ScriptMachine::kMaxCallDepth;
    static constexpr int kMaxSavedRegisters = OX_Script::kMaxSavedRegisters;
    static constexpr int kMaxNesting = 100;       // nested groups, lists and statements
    static constexpr int kMaxWordLength = 127;
    static constexpr int kMaxObjectName = 255;
    static constexpr int kMaxIncrement = 64;      // characters of a for increment

    // Compile error codes. The first group is the language's own; the codes
    // from -77 on refuse inputs that would overrun a fixed limit.
    enum ErrorCode : int {
        kErrObjectInDeclaration = -1,
        kErrTypeNotAtStart = -2,
        kErrRedeclared = -3,
        kErrTypeWithoutBlank = -4,
        kErrBadBracket = -6,
        kErrSecondPoint = -7,
        kErrSuffixOnInt = -8,
        kErrDigitInObjectName = -9,
        kErrNumberAfterOperand = -10,
        kErrArrayNotFollowedByBracket = -12,
        kErrArraySizeBelowOne = -13,
        kErrNoType = -14,
        kErrCannotCreate = -15,
        kErrCloseBracketOutsideIndex = -17,
        kErrEmptyIndex = -18,
        kErrParenInObjectName = -19,
        kErrParenAfterOperand = -21,
        kErrParenAfterOperator = -22,
        kErrWholeArray = -23,
        kErrCloseParen = -24,
        kErrStrayPoint = -25,
        kErrObjectComponent = -26,
        kErrObjectWithoutDot = -27,
        kErrSemicolonInside = -28,
        kErrStep = -29,
        kErrPlusWithoutOperand = -30,
        kErrAssignTarget = -31,
        kErrStarWithoutOperand = -32,
        kErrSlashWithoutOperand = -33,
        kErrTooManyOperands = -34,
        kErrIntRegisters = -35,
        kErrFloatRegisters = -36,
        kErrOpenBrace = -37,
        kErrCloseBrace = -38,
        kErrComma = -39,
        kErrCommaWithoutResult = -40,
        kErrArrayInInitialiser = -41,
        kErrAssignWithoutTarget = -42,
        kErrDeclarationAfterPrefix = -44,
        kErrKeywordAfterPrefix = -45,
        kErrKeywordInside = -46,
        kErrEndInside = -50,
        kErrArraySizeNotClosed = -51,
        kErrAfterDeclaredName = -52,
        kErrTooManyInitialisers = -53,
        kErrEmptyParens = -55,
        kErrNoParenAfterKeyword = -56,
        kErrElse = -58,
        kErrNotAfterOperand = -59,
        kErrIncrementTooLong = -60,
        kErrBreakWithoutSemicolon = -61,
        kErrBreakAtTop = -62,
        kErrUnknownFunction = -63,
        kErrBadSignature = -64,
        kErrMalformedCall = -66,
        kErrArgumentCount = -67,
        kErrUnknownObject = -68,
        kErrSecondDefinition = -70,
        kErrParameterList = -71,
        kErrParameterOutsideFunction = -72,
        kErrBreakOutsideLoop = -73,
        kErrReturnOutsideFunction = -74,
        kErrReturnWithoutResult = -75,
        kErrStatementTooLong = -76,
        kErrCodeStoreFull = -77,
        kErrNameTooLong = -78,
        kErrTooManyComponents = -79,
        kErrTooManyParameters = -80,
        kErrTooManyLiveRegisters = -81,
        kErrUnknownName = -82,
        kErrIncompleteFunction = -83,
        kErrNestingTooDeep = -84,
    };

    using StopReason = OX_Script::StopReason;

    struct CompileError {
        int code = 0;      // 0: none
        int line = 0;
        int position = 0;  // characters consumed when the compile stopped
    };

    using RunResult = OX_Script::RunResult;

    // [any thread except audio; the thread loading the patch] Takes the manager's load lock (waiting for a
    // load on another thread to finish).
    explicit OX_MachineCompiler(KeyWordMan* keywords, int logLevel = OX_Script::kLogNormal);
    ~OX_MachineCompiler() override;

    // [any thread except audio; the thread loading the patch] Compiles one block and, when it compiled
    // without error, runs it. `text` starts at the "?" of "<?" and is
    // zero-terminated; `endPosition`, when not 0, ends it earlier. `line` is
    // the line number of that point. Returns the characters consumed: just
    // past "?>" on success, the error position otherwise. Afterwards
    // getLine() is the line the compile reached.
    int compileAndRun(const char* text, int line, int endPosition = 0);

    int getLine() const { return line_; }

    // Writes every variable to the log (once; the destruction does not write
    // them again).
    void printVariables();

    // The last compile error of this machine (code 0 when the last block
    // compiled) and the number of blocks that failed.
    const CompileError& lastError() const { return lastError_; }
    int errorCount() const { return errorCount_; }
    // How the last run ended.
    const RunResult& lastRun() const { return machine_.lastRun(); }

    void setLogLevel(int level);
    int logLevel() const { return logLevel_; }

    // The code store, for listings and tests.
    int codeSize() const { return ip_; }
    const OX_Instruction& instructionAt(int index) const { return code_[static_cast<size_t>(index)]; }

    // Values by name, for tests and tools: visible and retired variables;
    // 0 when unknown or out of range.
    float floatByName(const char* name) const;
    int intByName(const char* name) const;
    float floatElement(const char* name, int element) const;
    int intElement(const char* name, int element) const;
    bool hasVariable(const char* name) const { return findAnyVariable(name) != nullptr; }

    // For tools and tests: appends hand-made records (the compiler does not
    // write every instruction) as one block and runs it. Records without a
    // routine get their opcode's. Answers 0, or kErrCodeStoreFull.
    int runCode(const OX_Instruction* records, int count);
    float floatRegister(int r) const { return machine_.floatRegister(r); }
    int intRegister(int r) const { return machine_.intRegister(r); }

    // The interpreter's random generator (two words, both 0 at the start):
    // one draw in [0, 1).
    float nextRandom() { return machine_.nextRandom(); }

private:

    enum OperandKind : int {
        kFloatVar = 0,
        kIntVar = 1,
        kFloatElement = 2,
        kIntElement = 3,
        kFloatArrayRef = 4,
        kIntArrayRef = 5,
        kFloatLiteral = 6,
        kIntLiteral = 7,
        kFloatObject = 8,
        kIntObject = 9,
        kFloatResult = 14,
        kIntResult = 15,
        kPrefixMarker = 17,
        kStringVar = 18,
        kStringArray = 20,
        kEmptySlot = 25,
    };

    struct PreCode {
        int kind = kEmptySlot;
        int indexReg = -1;
        int reg = -1;
        int opcode = 0;
        union {
            float f;
            int32_t i;
            OX_Variable* var;
            OXM_ObjectAccessor* obj;
            int64_t raw;
        } value{};
    };

    struct ResultEntry {
        int type = -2;  // -1 any, 0 float, 1 int, 2 float array, 3 int array, -2 end
        int reg = -1;
        int firstReg = -1;
        bool fixed = false;  // a function's return value: always register 0
    };

    struct Result {
        static constexpr int kMax = 17;
        ResultEntry e[kMax];
        bool emptyIsTrue = false;  // an empty for condition holds
        void single(int type) {
            e[0] = ResultEntry{type, -1, -1, false};
            e[1] = ResultEntry{};
        }
    };

    struct Ctx;
    struct Term {
        char ch;
        char next;
        int pos;
    };

    // Compiler (OX_MachineCompiler.cpp).
    int compile(int mode, Result* result, Result* fnResult);
    int word(Ctx& c);
    int number(Ctx& c);
    int punctuation(Ctx& c, char ch, char next);
    int objectName(Ctx& c, const char* first);
    int declare(Ctx& c, const char* name, const Term& t);
    int defineFunction(Ctx& c, const char* name, const Term& t);
    int compileCall(Ctx& c, const char* signature, int signatureLength, bool method, OX_Routine routine,
                    void* immediate, bool isUserFunction);
    int control(Ctx& c, const char* word, const Term& t);
    int compileIf(Ctx& c, const Term& t);
    int compileFor(Ctx& c, const Term& t);
    int compileIndex(int& reg);
    int semicolon(Ctx& c);
    int closeList(Ctx& c);
    int initialiser(Ctx& c);
    int operatorChar(Ctx& c, char ch, char next);
    int readArraySize(int position, int& size) const;
    int endOfText(const Ctx& c) const;
    void resetStatement(Ctx& c) const;
    Term terminator(int position) const;
    bool peekElse(int& position, int& lines) const;
    int skipComment(int position, int* lines) const;
    char at(int position) const;
    PreCode& cur() { return pre_[prePointer_]; }
    int openSlot();
    void clearSlots(int from, int to);

    // Code writer (OX_MachineCodeWriter.cpp).
    int writeLine(int start, Result* result);
    int load(PreCode& r);
    int store(const PreCode& r);
    int applyPrefixes(int j, int start, PreCode& r);
    void foldPrefixes(int j, int start, PreCode& r);
    int allocate(bool isInt, int& reg);
    static bool isIntOperand(int kind);

    // Code store.
    int emit(int opcode, int a, int b, int info, int32_t immediate);
    int emitRecord(const OX_Instruction& record);
    void appendUnchecked(const OX_Instruction& record);
    void writeListing(int from, int to) const;

    // Runs code records start .. end - 1 on the interpreter.
    void run(int start, int end);

    // Text of the block being compiled.
    const char* text_ = nullptr;
    int length_ = 0;
    int overridePos_ = -1;
    char overrideChar_ = 0;
    int pos_ = 0;
    int line_ = 0;

    // Compiler state.
    PreCode pre_[kPreCodeSize];
    int prePointer_ = 0;
    int fIx_ = 0;
    int iIx_ = 0;
    bool inFunction_ = false;
    bool inLoop_ = false;
    bool definedInBlock_ = false;
    int argCount_ = 0;
    int nesting_ = 0;
    OX_Symbol* currentFunction_ = nullptr;  // per machine: loads on two threads never share it
    int pendingError_ = 0;

    // Code store: records 0 .. ip_ - 1 are written.
    std::vector<OX_Instruction> code_;
    int ip_ = 0;

    // Runs each block against this script's variables.
    OX_ScriptMachine machine_{*this};

    CompileError lastError_;
    int errorCount_ = 0;
    bool printed_ = false;

    std::unique_lock<std::recursive_mutex> loadLock_;
};
