#pragma once

// The records of MARRIN, the recognizer component, shared by the recognition
// libraries and their tools: the component settings of one open, the
// instance, its word slots with their strokes, and the frame records that the
// frame stages hand to the search.
//
// These are in-memory records: native pointers, sizes from sizeof. Files keep
// their own byte layouts and are read and written field by field.
//
// MARRIN serves one thread at a time. Nothing here takes a lock: one open and
// its instances must not be used from two threads at once (sequential use
// from different threads is fine).

#include <cstdint>
#include <cstdio>

#include "recognition/runtime/ControllerRecords.h"
#include "recognition/runtime/Mem.h"
#include "recognition/runtime/ModelImage.h"
#include "recognition/runtime/RecTypes.h"

// At most this many codebooks (feature streams) are active at once.
constexpr uint16_t MAX_CODEBOOKS = 8;
// Room for this many strokes is made when a word slot takes its first stroke.
constexpr int32_t STROKE_CAPACITY_STEP = 100;

// A whole model file held in memory, with its length for every check.
struct ModelBlock {
    void* data;  // released with the C runtime's free
    uint32_t size;
};

// ---- strokes ---------------------------------------------------------------

// One stroke of a word slot: as it arrived, or after preprocessing.
struct StrokeRecord {
    int32_t* pointTimeStamp;  // one per point; null for strokes without them
    int32_t* points;          // pointCount x, y pairs
    uint16_t* joinedAt;       // see joinedCount
    int32_t xBegin;           // x of the first point
    int32_t gapDist;          // 0 as read
    int32_t strokeNumber;     // carried from the incoming stroke
    int32_t minX;
    int32_t minY;
    int32_t maxX;
    int32_t maxY;
    int32_t timeStamp;  // the stroke's time
    int32_t lineSpace;
    int32_t baseLine;
    uint16_t pointCount;
    // Strokes that went on where this one was lifted (see GetStrokeOperate):
    // the input stroke it began as, how many joined it, and where each
    // joined one's points begin (joinedAt).
    uint16_t firstInput;
    uint16_t joinedCount;
};

// The stroke-information header that opens each word slot.
struct StrokeInfo {
    StrokeRecord* strokes;
    int32_t newestStroke;  // stroke count - 1; -1 when the slot holds none
    int32_t resolution;    // 200
    int32_t samplingRate;  // 120
    int32_t lineSpace;     // 100; a card's negative value is read as its magnitude
    int32_t baseLine;      // 0
    int32_t strokeCount;
    int32_t strokeCount2;
    int32_t refLine[4];
};

// ---- preprocessing results the splicer reads ---------------------------------

// Statistics of the points around one window centre.
struct FrameStats {
    int32_t maxX;
    int32_t maxY;
    int32_t minX;
    int32_t minY;
    int32_t xTurn;
    int32_t yTurn;
    int32_t firstFrame;
};

// The window centres of one preprocessed stroke.
struct CutFrames {
    uint16_t count;  // at most 399
    int16_t* pCut;   // indices into the preprocessed stroke's points, ascending
    FrameStats* psFrameStats;
    int16_t* pwWinCenType;  // start 0, end 1, x min 2, x max 3, y min 4, y max 5
};

// ---- frame records -----------------------------------------------------------

// One window centre of one stroke for one codebook: the feature vectors of the
// frames around it, joined.
struct SpliceRecord {
    uint16_t splnum;  // datum number
    uint16_t spllex;  // label number
    uint16_t splstk;  // stroke number
    uint16_t splsiz;  // values in splvec
    int32_t* splvec;
    int32_t x;  // of the window-centre frame
    int32_t y;
    int32_t frameTime;
    int32_t strokeTime;
};

// A spliced record multiplied by its codebook's eigen matrix.
struct ProjectRecord {
    uint16_t projlex;  // label number
    uint16_t projdim;  // values in projvec
    int16_t projbt;    // datum start mark: -1, or the record counter at a new datum
    int32_t* projvec;
    int32_t x;
    int32_t y;
    int32_t frameTime;
    int32_t strokeTime;
};

// Scores of one window centre: per prototype for one codebook (the Gaussian
// stage), or per character model (the mixed record the search reads, whose
// pProbVec it uses as its frame-score cache).
struct MixedFrameProb {
    uint16_t labelNumber;
    uint16_t probCount;  // entries in pProbVec
    int32_t* pProbVec;
    int32_t x;  // of the window centre
    int32_t y;
    int32_t frameTime;
    int32_t strokeTime;
};

// ---- model records of the frame stages (in the component settings) ------------

struct ProjectionModel {
    MemHeap* heap;
    int16_t** ppProjectionMatrix;  // per codebook: rows x cols values, row-major, scaled by 8192
    uint16_t rows[MAX_CODEBOOKS];
    uint16_t cols[MAX_CODEBOOKS];
};

// The Gaussian prototypes and the two-level tree of one codebook.
struct CodebookPrototypes {
    uint16_t numProts;  // N
    uint16_t dim;       // D
    int32_t** ppCenters;
    int32_t** ppWeights;  // scaled by 16384
    int32_t* biases;
    int32_t* counts;     // training counts, not used for scoring
    uint16_t treeNodes;  // T
    int32_t** pppTreeWeights;
    int32_t** pppCenters;
    int32_t* treeBiases;
    uint16_t* treeLeafCounts;
    uint16_t** pppTreeLeaves;
};

struct GaussModel {
    MemHeap* heap;
    MemDirectory* heapIdDir;  // on `heap`; the readers allocate from it
    CodebookPrototypes codebooks[MAX_CODEBOOKS];
    uint16_t protsPerLevel;  // read, not used
    uint16_t considerTop;    // K
};

struct FSNgramModel;
struct NNetwork;
struct EngineOpenInfo;
struct WDSettings;
struct WDInstance;

// The frame-model record: the symbol set, the character-given-prototype
// tables and what the search reads besides.
struct FrameModels {
    MemHeap* heap;
    MemDirectory* heapIdDir;
    uint16_t charCount;         // characters of the symbol set
    char* characters;           // charCount characters and a zero
    uint16_t codeToIndex[256];  // 0xFFFF where a code is not in the set
    uint16_t modelCount;        // S: character models (forms)
    uint16_t* modelToChar;      // the character index of each model
    uint16_t* variantCounts;    // per character
    uint16_t** variantLists;    // per character, its model numbers
    uint16_t streamCount;       // active codebooks
    int32_t streamWeights[MAX_CODEBOOKS];
    int16_t** ppPrGaussGivChar[MAX_CODEBOOKS];  // per codebook, S row pointers of N values
    uint16_t pgcProtCount[MAX_CODEBOOKS];       // N of each table (its row length)
    FSNgramModel* fsNgram;
    uint32_t fsNgramType;
    uint32_t engineFlags;
    char marrinMode;
    uint16_t searchDeascendLength;
    uint16_t frameStats;
    NNetwork* network;
};

// Blocks whose fields their own stages lay out.
struct PreProcModel {
    int32_t gapInWord[200];
    int32_t gapBetweenWords[200];
    int16_t gapScaling;
};
struct WordDecoderModel {
    void* reserved;
};
struct LexemeModel {
    void* reserved;
};
struct AlignModel {
    void* reserved;
};

// ---- word dictionaries ----------------------------------------------------------

// The longest word a dictionary takes; every walk of a trie is bounded by it.
constexpr uint32_t WD_MAX_WORD_LENGTH = 255;
// Breadth-first lookups keep at most this many nodes per character.
constexpr uint32_t WD_MAX_LOOKUP_NODES = 1280;

// One state of a letter trie, as stored in "vqwrdn.mmf" (12 bytes, little-endian).
struct WDTrieNode {
    uint32_t flags;      // bit 31: end of word; bits 0..30: number of links
    uint32_t firstLink;  // index of the first link in the link image
    uint32_t self;       // the node's own index
};
constexpr uint32_t WD_END_OF_WORD = 0x80000000U;
constexpr uint32_t WD_LINK_COUNT_MASK = 0x7FFFFFFFU;

// One arc of a letter trie, as stored in "vqwrdl.mmf" (8 bytes). A node's links
// are contiguous, in the order they were added.
struct WDTrieLink {
    uint16_t kind;       // always 2
    uint16_t character;  // the low byte is the character
    uint32_t child;      // index of the child node
};
static_assert(sizeof(WDTrieNode) == 12 && sizeof(WDTrieLink) == 8);

// Storage kinds in the low two bits of a dictionary's type.
constexpr uint32_t WD_TYPE_TRIE = 0;
constexpr uint32_t WD_TYPE_COMPRESSED = 1;
constexpr uint32_t WD_TYPE_TRIE_ONLY = 2;
constexpr uint32_t WD_TYPE_UNLOADABLE = 3;
constexpr uint32_t WD_TYPE_READ_ONLY_MASK = 6;
// The stack search's temporary dictionaries.
constexpr uint32_t WD_TYPE_TEMPORARY = 8;

// The four trie images of a dictionary, in their order in the record.
enum WDImage : uint8_t { WD_WORD_NODES, WD_WORD_LINKS, WD_DELETED_NODES, WD_DELETED_LINKS };

// The compressed-dictionary module's slots.
enum WDModuleSlot : uint16_t { WD_DCOMPR, WD_DECODE, WD_PARTIAL, WD_LOOKUP, WD_MODULE_SLOTS };

// The compressed module's entries, each called as entry(null, request, table).
// A decoded node: the child count (32-bit at byte 16), the end-of-word flag
// (32-bit at byte 20) and from byte 424 one 8-byte entry per child (character
// at byte 0, node number as 32-bit at byte 4), at most 100 children.
constexpr uint32_t WD_DECODED_NODE_SIZE = 1224;
constexpr uint32_t WD_DECODED_MAX_CHILDREN = 100;
constexpr uint32_t WD_DECODED_COUNT_OFFSET = 16;
constexpr uint32_t WD_DECODED_END_OFFSET = 20;
constexpr uint32_t WD_DECODED_CHILDREN_OFFSET = 424;
// "Decode": fills `node` for node number `number` (0 is the root); 0 or a status.
struct WDDecodeRequest {
    uint32_t size;  // sizeof(WDDecodeRequest)
    uint32_t number;
    uint8_t node[WD_DECODED_NODE_SIZE];
};
// "Partial": `result` 1 when some word starts with `text` (`length` bytes), else 0.
// "Lookup": `result` 1 when `text` is a whole word, else 0. Both answer 0 or a status.
struct WDTextRequest {
    uint32_t size;  // sizeof(WDTextRequest)
    const char* text;
    uint32_t length;
    int32_t result;
};

// A dictionary: a letter trie of words, a trie of deleted words that hides
// words of the first, optionally an outside compressed module, linked into its
// owner's chain. The search reads the marks, the type, the roots, the node
// (state) and link (arc) tables, the alias (compound) tables and the links.
struct WDDictionary {
    MemHeap* heap;                // the record's heap, or null when allocated on its own
    uint8_t ownAllocation;        // 1: the record was allocated on its own
    uint8_t* header;              // "vqwrdt.mmf" as loaded (12 bytes), or null
    char name[MMF_MAX_PATH + 1];  // the folder or "USERD" + n
    MmfHandle images[4];          // indexed by WDImage
    ComponentEntry* module;       // the bound compressed module, or null
    ComponentEntry moduleTable[WD_MODULE_SLOTS];
    WDDictionary** chainHead;  // the owner's chain head, or null
    WDDictionary* next;
    WDDictionary* prev;
    uint16_t active;
    uint16_t temporary;
    uint32_t type;
    uint32_t modifications;
    uint32_t wordRoot;
    uint8_t hasWordTrie;
    uint32_t deletedRoot;
    uint8_t hasDeletedTrie;
    // Alias tables, empty unless built: the key characters, the distinct alias
    // characters, per alias character the keys it stands for, per key its
    // alias characters. All of them live in aliasBlock.
    char* aliasKeys;
    char* aliasChars;
    char** aliasCharKeys;
    char** keyAliases;
    void* aliasBlock;
};

// A finite-state word grammar: states (the last one final), per state its
// first arc (one entry more than the states), arcs naming a target state and
// a dictionary (0xFFFF: a null arc), the dictionaries, the initial arc range
// and the links of the decoder's grammar chain.
struct WDFswgArc {
    uint16_t target;
    uint16_t dictionary;  // index into the grammar's dictionaries, or 0xFFFF
    uint16_t flags;
};
struct WDFswg {
    uint16_t stateCount;
    uint16_t* firstArc;
    WDFswgArc* arcs;
    WDDictionary** dictionaries;
    uint16_t initialFirst;
    uint16_t initialLast;
    WDFswg* next;
    WDFswg* prev;
};

// The word sets the front end hands in: kind 1 lists count entries (each may
// point to a kind-2 set), kind 2 carries one dictionary (or, in a grammar
// set, one grammar).
constexpr uint32_t WD_WORD_SET_LIST = 1;
constexpr uint32_t WD_WORD_SET_DICTIONARY = 2;
struct WDWordSet {
    uint32_t kind;
    uint32_t count;            // kind 1
    WDWordSet** entries;       // kind 1
    WDDictionary* dictionary;  // kind 2
    WDFswg* grammar;           // kind 2 of a grammar set
};

// ---- the component settings of one open --------------------------------------

// Fields in the order the engine's stages were written against.
struct CVOpenStruct {  // NOLINT(clang-analyzer-optin.performance.Padding): one per open
    FSNgramModel* fsNgramModel;
    uint32_t fsNgramType;  // 0: frame-shape modelling off
    MemHeap* heap;
    MemDirectory* modelDir;
    uint8_t strokeInput;  // 1: the stroke reader copies strokes into the word slot
    uint8_t strokeInputCopy;
    char* systemFolder;
    char* userFolder;
    char engineMode;  // 'e', 'o' (projection dump), 'p'
    char marrinMode;  // 'd', 'a', 'l', 's', 't', 'N', 'E'
    int16_t decodeStyle;
    uint8_t loadCharNgram;
    uint8_t loadLM;
    char* alignOutFile;
    uint8_t normalizeFlag;
    uint8_t nzOutGiven;
    uint8_t deslopeFlag;
    char* nzOutFile;
    char* nnFileName;
    NNetwork* network;
    MemDirectory* networkDir;
    int32_t cacheKeys[20];
    void* cacheEntries[20];
    uint16_t cacheCount;
    uint16_t cacheNext;
    uint8_t buildLexeme;
    uint8_t* possibleChars;
    uint16_t possibleCount;
    uint16_t possibleCount2;
    uint16_t afIndex;
    uint16_t intFact;
    uint16_t intFact2;
    double radius1;
    uint16_t winGap;
    uint16_t halfWin;
    uint16_t searchDeascendLength;
    uint16_t cbActiveNum;
    uint16_t cbActive[MAX_CODEBOOKS];  // feature type code of each codebook
    int32_t cbMixCoeff[MAX_CODEBOOKS];
    uint16_t cbDim[MAX_CODEBOOKS];       // projected dimension
    uint16_t endClus[MAX_CODEBOOKS];     // prototype count
    uint16_t spliceSize[MAX_CODEBOOKS];  // feature dimension x (2 HALFWIN + 1)
    uint16_t scaleX;
    uint16_t scaleY;
    char spliceMethod[100];
    uint16_t frameStats;
    uint16_t upright;  // the model's UPRIGHT: 1 shears each word upright
    ModelBlock lexLengths;
    ModelBlock lengthHistogram;
    ModelBlock protTrees[MAX_CODEBOOKS];
    ModelBlock fenones[MAX_CODEBOOKS];
    ModelBlock baseforms;
    ModelBlock gapModel;
    PreProcModel preProc;
    ProjectionModel projection;
    GaussModel gauss;
    FrameModels charModel;
    WordDecoderModel wordDecoder;
    LexemeModel lexeme;
    AlignModel align;

    // What the open keeps besides: the language-model folder handed to the
    // word decoder, the code-to-symbol table of the possible characters
    // (entry 0 is 256, entry 1 + c the place of code c or 0xFFFF), the open
    // information, the word decoder's settings, and which stages are open.
    char lmDir[256];
    uint16_t possibleTable[257];
    EngineOpenInfo* openInfo;
    WDSettings* decoderSettings;  // null in modes 'l' and 's'
    uint8_t stagesOpen;           // bits of the component's open steps
    // Debug builds check that calls on one open never overlap across threads.
    uintptr_t callThread;
    uint32_t callDepth;
};

// ---- normalisation and frame reference -----------------------------------------

// One frame of a word in the frame reference: the frame's statistics, its gap
// scores and where it sits among the strokes and pods. An in-memory record;
// the maps are arrays of it.
struct FrameMapEntry {
    FrameStats stats;
    int32_t betweenWordScore;  // -1 on the last entry of the pod map
    int32_t withinWordScore;
    int32_t gapWidth;     // to the next pod, at the last frame of a pod
    int32_t measure;      // the scoring record's third value
    int32_t nextMeasure;  // the same of the next frame of the stroke (or word)
    int32_t strokeTime;   // the stroke's value after its bounding box
    uint16_t stroke;
    uint16_t frameInStroke;
    uint16_t frame;  // in writing order
    uint16_t pod;
    uint8_t positionClass;  // 0 new ink to the right, 1 over earlier ink, 2 back far left
    uint8_t breakFlag;      // 1: a word may end after this frame
    uint8_t ascDesc;        // 1 ascender, 2 descender
    uint8_t podEnd;
    uint8_t overlapCount;
    uint8_t spare;
};

// ---- the stack search's answers and the word decoder's results ----------------

struct BSStackNode;  // the stack search's own

// One character of a word as the search's path holds it. A delayed stroke
// is a record of its own that continues an earlier character: it carries that
// character's index and `delayed` 1.
struct BSCharRecord {
    uint16_t character;  // index in the symbol set
    uint16_t start;      // frame position where its frames begin
    uint8_t frameCount;
    uint8_t delayed;
};
static_assert(sizeof(BSCharRecord) == 6);

// A delayed stroke of a word: the character node that received it (null while
// pending), the stroke's own node, and its smallest and largest frame x.
struct BSDelayedEntry {
    BSStackNode* receiver;
    BSStackNode* stroke;
    int32_t minX;
    int32_t maxX;
    int32_t sum;
};

// A word hypothesis of the search.
struct BSWordNode {
    BSStackNode* startNode;
    BSStackNode* endNode;
    BSStackNode* firstCharNode;
    WDFswg* grammar;
    int16_t grammarStates[2];  // at the start and the end; -1 without grammar
    int32_t score;
    int32_t rankingScore;
    int32_t lmScore;
    uint32_t counter;
    BSWordNode* next;
    BSWordNode* predecessor;
    BSWordNode* detailedTwin;
    BSDelayedEntry* delayed;
    BSStackNode** charNodes;    // the last character first
    BSCharRecord* charRecords;  // the last character first
    uint8_t charCount;          // records in charRecords
    uint8_t pendingCount;       // 255: the word is rejected
    uint8_t resolvedCount;
    char* text;
};

// One scored alternate of an answer (in the instance's answer heaps).
struct BSAlternate {
    int32_t rankingScore;
    int32_t confidence;  // 0 to 1499
    int32_t lmScore;
    BSWordNode* word;
    char* text;
};

// The alternates of one group of words over one span (in the word slot's
// heaps). The answers of one start index form a chain.
struct BSAnswer {
    uint32_t alternateCount;
    int32_t endPosition;
    int32_t startIndex;  // start position + 1
    WDFswg* grammar;
    int16_t grammarStart;  // -1 without grammar
    int16_t grammarEnd;
    BSAlternate** alternates;
    BSAnswer* next;
};

// The text an answer carries when no word reaches its span.
constexpr const char* WD_UNIDENTIFIED = "?UNIDENTIFIED?";

// One frame aligned to a character (12 bytes): the frame's stroke and window
// centre, and the stroke's time and the frame's measure from its frame map
// entry.
struct WDFrameAlign {
    uint16_t stroke;
    uint16_t frame;
    int32_t strokeTime;
    int32_t measure;
};
static_assert(sizeof(WDFrameAlign) == 12);

// One answer as the decoder hands it on: its text and, per character, the
// frames aligned to it.
struct WDAnswer {
    char* text;
    uint16_t length;            // L
    uint16_t* framesInChar;     // L counts
    WDFrameAlign** frameAlign;  // L arrays; null where the count is 0
};

// The answers of one group of the search (one BSAnswer); the nodes of one
// start index are linked in the order of the search's chain.
struct WDWordListNode {
    uint32_t answerCount;
    int32_t endPosition;
    int32_t startIndex;
    WDFswg* grammar;
    int16_t grammarStart;
    int16_t grammarEnd;
    WDAnswer* answers;
    WDWordListNode* next;
};

// The scores of the same answers, a node for each word-list node.
struct WDAnswerScore {
    int32_t rankingScore;
    int32_t confidence;
    int32_t lmScore;
};
struct WDScoreNode {
    uint32_t count;
    WDAnswerScore* scores;
    WDScoreNode* next;
};

// ---- word slots ---------------------------------------------------------------

// Per stroke and codebook: the Gaussian stage's candidates and scores.
struct StrokeScores {
    MixedFrameProb* frameProbs;  // one per window centre
    uint16_t* candCounts;        // per window centre
    uint16_t** candLists;        // per window centre, prototype numbers
    int32_t* frameScores;        // per window centre: the smallest distance
};

// One word of an instance. Only the current slot is in use.
// Fields in the order the engine's stages were written against.
struct WordSlot {  // NOLINT(clang-analyzer-optin.performance.Padding): one per word
    StrokeInfo strokeInfo;
    int32_t strokeCapacity;   // room in strokeInfo.strokes
    int32_t expectedStrokes;  // what the stages make room for first (100)
    MemDirectory strokeHeaps;

    // Preprocessing: the resampled strokes and their window centres.
    StrokeRecord* equiStroke;
    CutFrames* cutFrames;
    MemDirectory preProcHeaps;
    int32_t preProcCapacity;

    // Frame stages: per-stroke arrays with room for their capacity's strokes,
    // each stage's from its own heap-id directory.
    uint16_t* winCenCounts;  // window centres of each stroke
    SpliceRecord* (*splices)[MAX_CODEBOOKS];
    int32_t spliceCapacity;
    MemDirectory spliceHeaps;
    ProjectRecord* (*projects)[MAX_CODEBOOKS];
    int32_t projectCapacity;
    MemDirectory projectHeaps;
    StrokeScores (*scores)[MAX_CODEBOOKS];
    int32_t* gaussDists[MAX_CODEBOOKS];  // per codebook, N entries reused for every frame
    int32_t gaussCapacity;
    MemDirectory gaussHeaps;
    MixedFrameProb** mixedFrameProbs;  // per stroke, one per window centre, S slots each
    int32_t charCapacity;
    MemDirectory charHeaps;

    // Normalisation: what the line estimate hands back for the word.
    uint32_t pruneMask;     // delayed-stroke bits read by the word search
    int32_t magnification;  // 1024 stands for 1.0

    // Frame reference: the word's frame maps, pods and gap scores.
    MemDirectory frameRefHeaps;
    uint16_t frameCount;  // at most 399
    uint16_t podCount;
    FrameMapEntry* pUnsortedIndexMap;  // writing order
    FrameMapEntry* pFMSortedIndexMap;  // pods left to right
    FrameMapEntry* pDMSortedIndexMap;  // filled by the detailed match
    uint16_t* pawFRLastFrameInPod;     // per pod end: its place in the pod map + 1

    // The word decoder's per-slot heaps: the answers of the stack search and
    // the results made from them.
    MemDirectory searchHeaps;
    uint8_t searchHeapsMade;
    // The search's answers: one chain of BSAnswer records per start index that
    // has any, and per start index 0..N the index of its chain (-1: none).
    MemDirectory answers;
    int32_t* chainOfStart;
    uint16_t chainOfStartLast;  // N
    // The decoder's results, an entry for each chain of `answers` in the
    // same order: the chain's word-list nodes and their scores.
    MemDirectory wordLists;   // WDWordListNode chains
    MemDirectory scoreLists;  // WDScoreNode chains

    // The frame-shape store: per frame of the word, in stroke order, its
    // frame-shape class (from the instance's per-word data directory).
    int32_t* frameShapes;
    uint32_t frameShapeCount;
};

// ---- the instance --------------------------------------------------------------

struct StrokeReaderBlock {
    uint8_t strokeStatus;
};

struct ProjectBlock {
    int32_t lastDatum;     // -1 at new
    uint32_t recordCount;  // over all codebooks
    uint8_t reorder;       // 1: the dump reorders strokes written back to the left
    FILE* dumpFiles[MAX_CODEBOOKS];
    uint32_t dumpRecords[MAX_CODEBOOKS];  // frames written per codebook
    uint32_t dumpData;                    // data written
    char** lexemes;                       // the dump's lexeme list
    uint32_t lexemeCount;
};

// What the line estimate keeps of the earlier words of one text: their
// reference lines (absolute y) and weights, the average core height and the
// x where the last word ended. Every text starts from a fresh memory, so a
// reading never depends on the ink read before it.
struct LineMemory {
    int32_t lines[4] = {};
    int32_t weights[4] = {};
    int32_t coreHeight = 50;
    int32_t endX = INT32_MAX;
};

struct NormalizeBlock {
    MemDirectory heapIdDir;  // work of one call
    char* outputName;        // the training output's name; null or empty: none
    FILE* strokeStream;      // normalised stroke cards
    FILE* labelStream;       // "trnlbls"
    FILE* charStream;        // "trnchar"
    uint8_t deslant;
    uint16_t intFact;
    int32_t blCount;
    int32_t reserved;
    uint8_t upperCaseOnly;
    int32_t callCount;    // NormalizeDataComplete calls since the last clear
    int32_t* charCounts;  // 256, per label byte; only with training output
    LineMemory lines;     // reset by every clear
};
struct PreProcBlock {
    void* reserved;
};
struct WordDecoderInstance {
    void* reserved;
};
struct LexemeBlock {
    void* reserved;
};
struct FrameRefBlock {
    int16_t mustBreakAtStroke;
    int16_t onlyOneWord;
};

// Fields in the order the engine's stages were written against.
struct NewInfo {             // NOLINT(clang-analyzer-optin.performance.Padding): one per instance
    MemDirectory wordSlots;  // WordSlot entries
    uint16_t currentSlot;
    uint32_t completedCount;  // CVDataComplete calls; the datum number
    MemHeap* heap;
    MemDirectory heapIdDir;
    uint8_t slotMade;
    uint16_t labelCapacity;  // 200
    char* label;
    MemDirectory wordData;
    MemDirectory strokeList;
    uint8_t wordState;  // 0 cleared, 1 strokes added, 2 completed
    void* wordSet;
    void* grammar;
    int32_t attribSize;  // 14
    uint8_t onlyOneWord;
    uint8_t mustBreakAtStroke;
    uint8_t useCharNgram;
    int32_t blCount;
    uint8_t matchType;
    uint8_t upperCaseOnly;
    CVOpenStruct* settings;
    StrokeReaderBlock strokeReader;
    NormalizeBlock normalize;
    PreProcBlock preProc;
    ProjectBlock project;
    WordDecoderInstance wordDecoder;
    SegAnswerStore* answerDir;  // the controller's answers
    uint8_t wordFinished;
    LexemeBlock lexeme;
    FrameRefBlock frameRef;

    // The word decoder instance (null in modes 'l' and 's'), the symbol set
    // and the normalisation switch the word cycle reads.
    WDInstance* decoder;
    uint32_t* symbols;
    uint16_t symbolCount;
    uint8_t wholeWord;
    int32_t sizeHint;               // the complete record's hint for normalisation
    WDDictionary* alignDictionary;  // mode 'a': the label's one-word dictionary
};

// The current word slot of an instance, or null.
inline WordSlot* CurrentWordSlot(const NewInfo* instance) {
    if (instance == nullptr || instance->wordSlots.items == nullptr ||
        instance->currentSlot >= instance->wordSlots.count) {
        return nullptr;
    }
    return static_cast<WordSlot*>(instance->wordSlots.items[instance->currentSlot]);
}

// ---- the word decoder: detailed match, language models, settings, instance -----

// One fenone of one codebook: its weighted prototypes and (taken from
// codebook 0 only) its transition scores: stay, move with a frame, move
// without one.
struct DMFenone {
    uint16_t protCount;  // m
    uint16_t* prototypes;
    int32_t* weights;
    int32_t transitions[3];
};

struct DMBaseform {
    uint16_t length;    // L, at least 2: L - 1 fenone states and the final state
    uint16_t* fenones;  // L fenone numbers
};

// What the decoder's open builds from the images.
struct DMModel {
    DMFenone* fenones[MAX_CODEBOOKS];  // per codebook, fenoneCount records
    uint16_t fenoneCount;              // F, the same for every codebook
    DMBaseform* baseforms;
    uint16_t baseformCount;
    uint16_t maxLength;        // the longest L
    uint16_t** uniqueFenones;  // per baseform, L entries, 0-terminated
};

// One instance's work areas.
struct DMWork {
    MemDirectory* heapIdDir;
    int32_t** cache;         // row r: the scores of frame r - 1, one per fenone
    uint32_t cacheCapacity;  // frames the cache holds
    uint16_t fenoneCount;
    int32_t* viterbi[2];  // maxLength entries each
    uint16_t maxLength;
    uint16_t* marks;  // one per prototype number
    uint32_t markCount;
};

// A frame of the word: its stroke and window-centre index, whose candidates
// and per-prototype scores the frame stages left in the word slot.
struct DMFrame {
    uint16_t stroke;
    uint16_t index;
};
struct DMFrameData {
    uint32_t frameCount;
    const DMFrame* frames;
    const WordSlot* slot;
};

// The character n-gram table ("ngramx86.lut"), held whole.
constexpr uint8_t NGRAM_MAX_ORDER = 4;
struct NgramTable {
    uint8_t* data;  // the whole file, released by NgramLUTFree
    uint32_t size;
    uint8_t order;
    uint16_t rootCount;
    uint32_t offsets[NGRAM_MAX_ORDER];
    uint32_t entries[NGRAM_MAX_ORDER];  // entries of each table
};

constexpr uint32_t LM_FIRST_BLOCK_SIZE = 200000;
constexpr uint32_t LM_BLOCK_HEADER = 16;
constexpr uint32_t LM_BLOCK_LIMIT = 12;
constexpr uint32_t LM_BLOCK_ROUNDING = 4096;
// One block of the stack chain; its data follows the 16-byte header.
struct LMStackBlock {
    LMStackBlock* next;
    uint32_t size;  // of the whole block, header included
    uint32_t fill;  // offset of the first free byte
};
static_assert(sizeof(LMStackBlock) == LM_BLOCK_HEADER);

struct LMStacks {
    LMStackBlock* first;
    LMStackBlock* current;
    uint32_t blockCount;
    uint32_t highWater;  // the most bytes ever in use in the first block
};

// A bigram or trigram list as loaded: entries of `entrySize` bytes, each
// with a 16-bit word number and a 16-bit score, then 0xFFFF.
struct LMList {
    const uint8_t* entries;
    uint32_t count;
    uint8_t entrySize;      // 8 or 6 for bigrams, 4 for trigrams
    uint8_t wordOffset;     // of the word number within an entry
    int16_t backoff;        // bigram lists
    void* address;          // what LMRelease gives back; null for the empty list
    uint32_t trigramBase;   // bigram lists: file offset of the trigram area
    uint32_t trigramLimit;  // and of the end of the block
};

struct LanguageModel {
    uint8_t* classFile;  // "ss593c.s2p", whole
    uint32_t classSize;
    uint8_t isClass;  // 1 "CLASS", 0 "PROBS"
    uint32_t longestWord;
    uint32_t lengthTable;    // offset of the length table
    uint8_t* interpolation;  // ".lam", whole
    uint32_t interpolationSize;
    FILE* ngramFile;
    uint32_t ngramSize;
    uint32_t form;        // 1, 2, 3 ...
    int32_t extraValue;   // form 2's first word
    uint8_t* index;       // the control file after its header
    uint32_t indexWords;  // bigram blocks indexed (offset and length each)
    uint16_t* unigrams;
    uint32_t unigramCount;
    int16_t* categoryScores;
    uint32_t categoryCount;
    LMStacks stacks;
};

constexpr uint32_t WD_HIST_SETTINGS = 8;

struct WDSearchParams {
    uint16_t width;
    int32_t delta;
    int32_t thrA;
    int32_t thrB;
    uint16_t thrC;
    uint16_t printStack;
    uint16_t dictMask;
    uint16_t fmWeight;
    uint16_t dmWeight;
    uint16_t dmDictSize;
    uint16_t wordWeight;
    uint16_t lmWeight;
    uint16_t bigramWidth;
    uint16_t lengthHistogram;
};

// The length histogram block: per measure a setting, a bin count, two
// scalings and bins x characters scores.
struct WDHistogram {
    char version[9];
    uint16_t measures;  // M
    int32_t* settings;
    uint16_t* binCounts;
    double* scale1;
    double* scale2;
    int32_t** tables;  // per measure, bins x characters
};

// Fields in the order the engine's stages were written against.
struct WDSettings {      // NOLINT(clang-analyzer-optin.performance.Padding): one per open
    MemDirectory heaps;  // the decoder's heap directory
    uint8_t heapsMade;
    CVOpenStruct* open;
    FrameModels* charModel;
    GaussModel* gauss;
    WDSearchParams params;
    uint16_t maxAnswers;
    uint16_t elementCount;  // from the named file when SEARCH_LENGTHHISTOGRAM is 0
    // Lexeme lengths: per lexeme its range and maxFrames + 1 scores.
    uint16_t maxFrames;
    uint16_t minFrames;
    uint16_t lexemeCount;
    uint16_t* lexMin;
    uint16_t* lexMax;
    int32_t* lengthScores;  // lexemeCount rows of maxFrames + 1
    uint16_t charCount;
    uint16_t* charMin;
    uint16_t* charMax;
    WDHistogram histogram;
    uint8_t hasHistogram;
    MemDirectory dmHeaps;
    uint8_t dmHeapsMade;
    DMModel dm;
    NgramTable ngram;
    LanguageModel lm;
    uint8_t hasLM;
    // Compound characters: the expansion of code 161 + i is compounds[i].
    const char* const* compounds;
    uint16_t compoundCount;
};

// The search's node pool: chunks of nodes taken from the temporary heaps.
struct BSNodePool {
    BSStackNode* chunk;
    uint32_t used;
};

// The search's word pool: chunks of word nodes, character-node arrays,
// character records and texts, and the bytes of all chunks taken.
struct BSWordPool {
    BSWordNode* nodes;
    uint32_t nodesUsed;
    BSStackNode** charNodes;
    uint32_t charNodesUsed;
    BSCharRecord* charRecords;
    uint32_t charRecordsUsed;
    char* texts;
    uint32_t textsUsed;
    uint32_t bytes;
};

// The answers of the last word slots, kept as language-model context for the
// next one: two directories of history records (the previous slot's and the
// current one's), each with its own heap-id directory, swapped per slot.
constexpr uint32_t BS_HISTORY_ALTERNATES = 25;
struct BSHistoryEntry {
    int32_t score;
    int32_t rankingDelta[2];  // ranking score minus score, twice
    int32_t zero;
    int32_t lmValue;
    char* text;
};
struct BSHistoryRecord {
    uint32_t count;
    BSHistoryEntry entries[BS_HISTORY_ALTERNATES];
};
struct BSAnswerHistory {
    MemDirectory heaps[2];
    uint8_t made[2];
    MemDirectory records[2];
    uint8_t current;  // index of the current word slot's directory
    uint8_t started;  // 1 once a word slot has been searched
};

// Fields in the order the engine's stages were written against.
struct WDInstance {  // NOLINT(clang-analyzer-optin.performance.Padding): one per instance
    WDSettings* settings;
    NewInfo* instance;
    MemDirectory heaps;  // the instance's decoder heap directory
    uint8_t heapsMade;
    DMWork dm;
    MemDirectory mainLocal;
    uint8_t mainLocalMade;
    MemDirectory tempHeaps;
    uint8_t tempMade;
    MemDirectory ngramHeaps;
    uint8_t ngramMade;
    MemDirectory answerHeaps;  // the alternates of the current word
    uint8_t answerHeapsMade;
    BSNodePool nodePool;
    BSWordPool wordPool;
    MemHeap* workHeap;
    void* callback;
    int32_t value;
    uint8_t lmUse;  // 0 to 6
    uint8_t matchType;
    uint8_t useCharNgram;
    uint8_t onlyOneWord;
    uint8_t upperCaseOnly;
    uint32_t answerCount;
    int32_t resetA;
    int32_t resetB;
    int32_t resetValue;
    uint32_t totalFrames;
    WDDictionary* dictionaries;
    WDFswg* grammars;
    uint16_t* charFilter;  // (type, character) pairs; left empty here
    uint32_t charFilterCount;
    BSAnswerHistory history;
    uint32_t peakPoolBytes;  // the most word-pool bytes a collection has counted
};

// ---- the stack search's entry points the word decoder calls ---------------------

// Searches the current word slot (search/StackSearch.h). 0 or a status;
// 406 while a step of the word search it reaches is not built.
REC_API int32_t BSDataComplete(WDSettings* settings, FrameModels* models, WDInstance* decoder,
                               NewInfo* instance);
// Destroys the search heaps of every word slot from the current one down to
// slot 0, last first; the OR of the results.
REC_API int32_t BSFree(WDInstance* decoder, NewInfo* instance);
