/*
 * Writes handwritten ink as a DXF drawing made of cubic splines and dots. scribblesToDXF fits
 * curves to each scribble of a set, DXFOut turns them into SPLINE and POINT entities, and these go
 * between a fixed head and a fixed tail. The entities have to be made first, because making them
 * advances handle_, from which head() works out the handle seed. The drawing is put together in
 * memory before any of it is written, so a failure during fitting or formatting leaves the stream
 * as it was.
 */
#include "export/lumcoreexp/DXF.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ios>
#include <ostream>

#include "export/lumcoreexp/SplineFit.h"
#include "export/lumcoreexp/Streams.h"
#include "export/lumcoreexp/TextBuffer.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/ScribbleSet.h"

namespace Lumora {

namespace {

// The drawing before the entities: header variables, tables, empty blocks,
// and the opening of the entity section. The handle seed goes between the
// two halves.
constexpr std::string_view headUntilSeed = R"dxf(   0
SECTION
   2
HEADER
   9
$ACADVER
   1
AC1014
   9
$ACADMAINTVER
  70
9
   9
$DWGCODEPAGE
   3
ANSI_1252
   9
$INSBASE
  10
0.0
  20
0.0
  30
0.0
   9
$EXTMIN
  10
1.000000E+20
  20
1.000000E+20
  30
1.000000E+20
   9
$EXTMAX
  10
-1.000000E+20
  20
-1.000000E+20
  30
-1.000000E+20
   9
$LIMMIN
  10
0.0
  20
0.0
   9
$LIMMAX
  10
12.0
  20
9.0
   9
$ORTHOMODE
  70
0
   9
$REGENMODE
  70
1
   9
$FILLMODE
  70
1
   9
$QTEXTMODE
  70
0
   9
$MIRRTEXT
  70
1
   9
$DRAGMODE
  70
2
   9
$LTSCALE
  40
1.0
   9
$OSMODE
  70
0
   9
$ATTMODE
  70
1
   9
$TEXTSIZE
  40
0.2
   9
$TRACEWID
  40
0.05
   9
$TEXTSTYLE
   7
STANDARD
   9
$CLAYER
   8
0
   9
$CELTYPE
   6
BYLAYER
   9
$CECOLOR
  62
256
   9
$CELTSCALE
  40
1.0
   9
$DELOBJ
  70
1
   9
$DISPSILH
  70
0
   9
$DIMSCALE
  40
1.0
   9
$DIMASZ
  40
0.18
   9
$DIMEXO
  40
0.0625
   9
$DIMDLI
  40
0.38
   9
$DIMRND
  40
0.0
   9
$DIMDLE
  40
0.0
   9
$DIMEXE
  40
0.18
   9
$DIMTP
  40
0.0
   9
$DIMTM
  40
0.0
   9
$DIMTXT
  40
0.18
   9
$DIMCEN
  40
0.09
   9
$DIMTSZ
  40
0.0
   9
$DIMTOL
  70
0
   9
$DIMLIM
  70
0
   9
$DIMTIH
  70
1
   9
$DIMTOH
  70
1
   9
$DIMSE1
  70
0
   9
$DIMSE2
  70
0
   9
$DIMTAD
  70
0
   9
$DIMZIN
  70
0
   9
$DIMBLK
   1

   9
$DIMASO
  70
1
   9
$DIMSHO
  70
1
   9
$DIMPOST
   1

   9
$DIMAPOST
   1

   9
$DIMALT
  70
0
   9
$DIMALTD
  70
2
   9
$DIMALTF
  40
25.4
   9
$DIMLFAC
  40
1.0
   9
$DIMTOFL
  70
0
   9
$DIMTVP
  40
0.0
   9
$DIMTIX
  70
0
   9
$DIMSOXD
  70
0
   9
$DIMSAH
  70
0
   9
$DIMBLK1
   1

   9
$DIMBLK2
   1

   9
$DIMSTYLE
   2
STANDARD
   9
$DIMCLRD
  70
0
   9
$DIMCLRE
  70
0
   9
$DIMCLRT
  70
0
   9
$DIMTFAC
  40
1.0
   9
$DIMGAP
  40
0.09
   9
$DIMJUST
  70
0
   9
$DIMSD1
  70
0
   9
$DIMSD2
  70
0
   9
$DIMTOLJ
  70
1
   9
$DIMTZIN
  70
0
   9
$DIMALTZ
  70
0
   9
$DIMALTTZ
  70
0
   9
$DIMFIT
  70
3
   9
$DIMUPT
  70
0
   9
$DIMUNIT
  70
2
   9
$DIMDEC
  70
4
   9
$DIMTDEC
  70
4
   9
$DIMALTU
  70
2
   9
$DIMALTTD
  70
2
   9
$DIMTXSTY
   7
STANDARD
   9
$DIMAUNIT
  70
0
   9
$LUNITS
  70
2
   9
$LUPREC
  70
4
   9
$SKETCHINC
  40
0.1
   9
$FILLETRAD
  40
0.0
   9
$AUNITS
  70
0
   9
$AUPREC
  70
0
   9
$MENU
   1
.
   9
$ELEVATION
  40
0.0
   9
$PELEVATION
  40
0.0
   9
$THICKNESS
  40
0.0
   9
$LIMCHECK
  70
0
   9
$BLIPMODE
  70
0
   9
$CHAMFERA
  40
0.0
   9
$CHAMFERB
  40
0.0
   9
$CHAMFERC
  40
0.0
   9
$CHAMFERD
  40
0.0
   9
$SKPOLY
  70
0
   9
$TDCREATE
  40
2451295.658965208
   9
$TDUPDATE
  40
2451295.658965208
   9
$TDINDWG
  40
0.0
   9
$TDUSRTIMER
  40
0.0
   9
$USRTIMER
  70
1
   9
$ANGBASE
  50
0.0
   9
$ANGDIR
  70
0
   9
$PDMODE
  70
0
   9
$PDSIZE
  40
0.0
   9
$PLINEWID
  40
0.0
   9
$COORDS
  70
1
   9
$SPLFRAME
  70
0
   9
$SPLINETYPE
  70
6
   9
$SPLINESEGS
  70
8
   9
$ATTDIA
  70
0
   9
$ATTREQ
  70
1
   9
$HANDLING
  70
1
   9
$HANDSEED
   5
)dxf";

// Continues the header variables after the seed and ends inside the open ENTITIES section, so what
// follows must be an entity or the tail. Readers take the lines in pairs, a group code and its
// value; an empty line after a code is an empty value and has to stay, or all later pairs shift by
// one.
constexpr std::string_view headAfterSeed = R"dxf(   9
$SURFTAB1
  70
6
   9
$SURFTAB2
  70
6
   9
$SURFTYPE
  70
6
   9
$SURFU
  70
6
   9
$SURFV
  70
6
   9
$UCSNAME
   2

   9
$UCSORG
  10
0.0
  20
0.0
  30
0.0
   9
$UCSXDIR
  10
1.0
  20
0.0
  30
0.0
   9
$UCSYDIR
  10
0.0
  20
1.0
  30
0.0
   9
$PUCSNAME
   2

   9
$PUCSORG
  10
0.0
  20
0.0
  30
0.0
   9
$PUCSXDIR
  10
1.0
  20
0.0
  30
0.0
   9
$PUCSYDIR
  10
0.0
  20
1.0
  30
0.0
   9
$USERI1
  70
0
   9
$USERI2
  70
0
   9
$USERI3
  70
0
   9
$USERI4
  70
0
   9
$USERI5
  70
0
   9
$USERR1
  40
0.0
   9
$USERR2
  40
0.0
   9
$USERR3
  40
0.0
   9
$USERR4
  40
0.0
   9
$USERR5
  40
0.0
   9
$WORLDVIEW
  70
1
   9
$SHADEDGE
  70
3
   9
$SHADEDIF
  70
70
   9
$TILEMODE
  70
1
   9
$MAXACTVP
  70
16
   9
$PINSBASE
  10
0.0
  20
0.0
  30
0.0
   9
$PLIMCHECK
  70
0
   9
$PEXTMIN
  10
1.000000E+20
  20
1.000000E+20
  30
1.000000E+20
   9
$PEXTMAX
  10
-1.000000E+20
  20
-1.000000E+20
  30
-1.000000E+20
   9
$PLIMMIN
  10
0.0
  20
0.0
   9
$PLIMMAX
  10
12.0
  20
9.0
   9
$UNITMODE
  70
0
   9
$VISRETAIN
  70
1
   9
$PLINEGEN
  70
0
   9
$PSLTSCALE
  70
1
   9
$TREEDEPTH
  70
3020
   9
$PICKSTYLE
  70
1
   9
$CMLSTYLE
   2
STANDARD
   9
$CMLJUST
  70
0
   9
$CMLSCALE
  40
1.0
   9
$PROXYGRAPHICS
  70
1
   9
$MEASUREMENT
  70
0
   0
ENDSEC
   0
SECTION
   2
TABLES
   0
TABLE
   2
VPORT
   5
8
 100
AcDbSymbolTable
  70
1
   0
VPORT
   5
23
 100
AcDbSymbolTableRecord
 100
AcDbViewportTableRecord
   2
*ACTIVE
  70
0
  10
0.0
  20
0.0
  11
1.0
  21
1.0
  12
4.25
  22
5.5
  13
0.0
  23
0.0
  14
0.5
  24
0.5
  15
0.5
  25
0.5
  16
0.0
  26
0.0
  36
1.0
  17
0.0
  27
0.0
  37
0.0
  40
11.0
  41
1.5
  42
50.0
  43
0.0
  44
0.0
  50
0.0
  51
0.0
  71
0
  72
100
  73
1
  74
3
  75
0
  76
0
  77
0
  78
0
   0
ENDTAB
   0
TABLE
   2
LTYPE
   5
5
 100
AcDbSymbolTable
  70
3
   0
LTYPE
   5
14
 100
AcDbSymbolTableRecord
 100
AcDbLinetypeTableRecord
   2
BYBLOCK
  70
0
   3

  72
65
  73
0
  40
0.0
   0
LTYPE
   5
15
 100
AcDbSymbolTableRecord
 100
AcDbLinetypeTableRecord
   2
BYLAYER
  70
0
   3

  72
65
  73
0
  40
0.0
   0
LTYPE
   5
16
 100
AcDbSymbolTableRecord
 100
AcDbLinetypeTableRecord
   2
CONTINUOUS
  70
0
   3
Solid line
  72
65
  73
0
  40
0.0
   0
ENDTAB
   0
TABLE
   2
LAYER
   5
2
 100
AcDbSymbolTable
  70
1
   0
LAYER
   5
F
 100
AcDbSymbolTableRecord
 100
AcDbLayerTableRecord
   2
0
  70
0
  62
7
   6
CONTINUOUS
   0
ENDTAB
   0
TABLE
   2
STYLE
   5
3
 100
AcDbSymbolTable
  70
2
   0
STYLE
   5
10
 100
AcDbSymbolTableRecord
 100
AcDbTextStyleTableRecord
   2
STANDARD
  70
0
  40
0.0
  41
1.0
  50
0.0
  71
0
  42
0.2
   3
txt
   4

   0
STYLE
   5
12
 100
AcDbSymbolTableRecord
 100
AcDbTextStyleTableRecord
   2
SI-MECH
  70
0
  40
0.0
  41
1.0
  50
0.0
  71
0
  42
0.2
   3
simplex
   4

   0
ENDTAB
   0
TABLE
   2
VIEW
   5
6
 100
AcDbSymbolTable
  70
0
   0
ENDTAB
   0
TABLE
   2
UCS
   5
7
 100
AcDbSymbolTable
  70
0
   0
ENDTAB
   0
TABLE
   2
APPID
   5
9
 100
AcDbSymbolTable
  70
2
   0
APPID
   5
11
 100
AcDbSymbolTableRecord
 100
AcDbRegAppTableRecord
   2
ACAD
  70
0
   0
APPID
   5
13
 100
AcDbSymbolTableRecord
 100
AcDbRegAppTableRecord
   2
SI-MECH
  70
0
   0
ENDTAB
   0
TABLE
   2
DIMSTYLE
   5
A
 100
AcDbSymbolTable
  70
1
   0
DIMSTYLE
 105
1D
 100
AcDbSymbolTableRecord
 100
AcDbDimStyleTableRecord
   2
STANDARD
  70
0
   0
ENDTAB
   0
TABLE
   2
BLOCK_RECORD
   5
1
 100
AcDbSymbolTable
  70
2
   0
BLOCK_RECORD
   5
17
 100
AcDbSymbolTableRecord
 100
AcDbBlockTableRecord
   2
*MODEL_SPACE
   0
BLOCK_RECORD
   5
18
 100
AcDbSymbolTableRecord
 100
AcDbBlockTableRecord
   2
*PAPER_SPACE
   0
ENDTAB
   0
ENDSEC
   0
SECTION
   2
BLOCKS
   0
BLOCK
   5
19
 100
AcDbEntity
   8
0
 100
AcDbBlockBegin
   2
*MODEL_SPACE
  70
0
  10
0.0
  20
0.0
  30
0.0
   3
*MODEL_SPACE
   1

   0
ENDBLK
   5
1A
 100
AcDbEntity
   8
0
 100
AcDbBlockEnd
   0
BLOCK
   5
1E
 100
AcDbEntity
  67
1
   8
0
 100
AcDbBlockBegin
   2
*PAPER_SPACE
  70
0
  10
0.0
  20
0.0
  30
0.0
   3
*PAPER_SPACE
   1

   0
ENDBLK
   5
1F
 100
AcDbEntity
  67
1
   8
0
 100
AcDbBlockEnd
   0
ENDSEC
   0
SECTION
   2
ENTITIES
)dxf";

// Closes the entity section that the head leaves open, then adds the objects and the end mark. The
// dictionaries point to each other by handle through the 330 and 350 groups, so a changed handle
// has to be changed in each place that names it. They stay clear of the entities, whose handles
// start at 100.
constexpr std::string_view tailText = R"dxf(   0
ENDSEC
   0
SECTION
   2
OBJECTS
   0
DICTIONARY
   5
C
 330
0
 100
AcDbDictionary
   3
ACAD_GROUP
 350
D
   3
ACAD_MLINESTYLE
 350
1B
   0
DICTIONARY
   5
D
 330
C
 100
AcDbDictionary
   0
DICTIONARY
   5
1B
 330
C
 100
AcDbDictionary
   3
STANDARD
 350
1C
   0
MLINESTYLE
   5
1C
 330
1B
 100
AcDbMlineStyle
   2
STANDARD
  70
0
   3
Standard style: two solid lines one unit apart
  62
256
  51
90.0
  52
90.0
  71
2
  49
0.5
  62
256
   6
BYLAYER
  49
-0.5
  62
256
   6
BYLAYER
   0
ENDSEC
   0
EOF
)dxf";

// The largest handle the fixed texts use.
constexpr unsigned long templateHandles = 0x23;

// A stroke that never moves is drawn as a POINT, a dot in the pen the
// splines are drawn with.
std::string dotEntity(const SplineVector& p, float scale, float xOffset, float yFlip,
                      std::int32_t handle) {
    // The handle is only printed here; the caller moves it on.
    TextBuffer text;
    text << "   0\nPOINT\n   5\n" << handle << "\n";
    text << " 100\nAcDbEntity\n   8\n0\n 100\nAcDbPoint\n";
    // Scales and shifts x, and turns y over so that it grows the other way. With scale 1, xOffset
    // 0 and yFlip 10, the point (2, 3) becomes (2, 7). DXFOut uses the same formula for splines,
    // and the two have to agree or dots would drift away from the strokes around them.
    text << "  10\n" << p.x * scale + xOffset << "\n  20\n" << yFlip - p.y * scale << "\n  30\n0\n";
    return text.str();
}

}  // namespace

DXF::DXF(std::ostream& out, IOListener* listener) : out_(out), listener_(listener) {
    requireWritable(out_);
}

std::string_view DXF::tail() {
    return tailText;
}

std::string DXF::head() const {
    // Handles are read as hexadecimal, so the seed is the successor of the
    // last entity handle read that way; an editor adding entities to the
    // drawing then never reuses one.
    unsigned long largest = templateHandles;
    // True once at least one entity was made, since numbering starts at 100; without entities the
    // seed follows the largest fixed handle and is 24.
    if (handle_ > 100) {
        // handle_ is the next free number, so the last one used is one less. After 100 entities
        // handle_ is 200, the last handle is written as 199 and read as 0x199, and the seed
        // becomes 19A.
        largest = std::max(largest, std::stoul(std::to_string(handle_ - 1), nullptr, 16));
    }
    // An unsigned long of 64 bits takes at most 16 hexadecimal digits, so the buffer suffices and
    // the conversion cannot run out of room.
    std::array<char, 24> seed;
    const auto result = std::to_chars(seed.data(), seed.data() + seed.size(), largest + 1, 16);
    std::string text(headUntilSeed);
    for (const char* c = seed.data(); c != result.ptr; ++c) {
        // to_chars gives lower-case digits, while the handles in the fixed texts are upper case.
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    // The first half ends right after the group code of the seed, so the value and its line break
    // are both supplied here.
    text += '\n';
    text += headAfterSeed;
    return text;
}

void DXF::scribblesToDXF(const ScribbleSet& set) {
    // Every call writes a complete drawing, so numbering starts afresh. Read as hexadecimal, 100
    // lies above 0x23, the largest handle in the fixed texts.
    handle_ = 100;
    std::string entities;
    const InkArray<Scribble>& scribbles = set.scribbles();
    for (std::int32_t i = 0; i < scribbles.size(); ++i) {
        // A new fit for each scribble, so that curves already written for an earlier one are not
        // written again.
        SplineFit fit;
        scribbles.at(i).visitScribble(fit);
        // handle_ is passed by reference and carries on from one scribble to the next, which keeps
        // the handles unique in the whole drawing.
        entities += DXFOut(fit.splines(), scale_, xOffset_, yFlip_, handle_);
    }
    // head() may be called only after the loop, when handle_ has its final value; earlier it would
    // give a seed that the entities have already used.
    const std::string drawing = head() + entities + std::string(tailText);
    writeGuarded(out_, [&] {
        out_.write(drawing.data(), static_cast<std::streamsize>(drawing.size()));
        // Flushing inside the guarded call lets a write error that buffering would hide come out
        // here.
        out_.flush();
    });
}

// Returns the entities for the curves as text and leaves handle at the next free number, which
// moves by one for each entity and not at all for a skipped curve. The control points of a spline
// are expected to number 3k + 1: four for the first cubic segment and three more for each further
// one, as neighbours share a point.
std::string DXF::DXFOut(const std::vector<SplineData>& curves, float scale, float xOffset,
                        float yFlip, std::int32_t& handle) {
    TextBuffer text;
    for (const SplineData& curve : curves) {
        const InkArray<SplineVector>& points = curve.controlPoints;
        const std::int32_t n = points.size();
        if (n == 1) {
            text << dotEntity(points.at(0), scale, xOffset, yFlip, handle);
            ++handle;
            continue;
        }
        // Too few points for one cubic segment, which also covers a curve with no points. Nothing
        // is written and no handle is used up.
        if (n < 4) {
            continue;
        }
        text << "   0\nSPLINE\n   5\n" << handle << "\n";
        text << " 100\nAcDbEntity\n   8\n0\n 100\nAcDbSpline\n 210\n0.0\n 220\n0.0\n 230\n1.0\n"
                "  70\n8\n  71\n3\n";
        // A cubic of n control points needs n + 4 knots: each joint between
        // two segments is a triple knot at the running length, and both ends
        // are clamped with four.
        text << "  72\n" << n + 4 << "\n  73\n" << n << "\n  74\n" << n / 3 + 1 << "\n";
        // With n = 7 there are two segments, and the knots are four zeros, three at the length of
        // the first segment and four at the total, which makes 11 = n + 4. The counts written
        // above match the lists that follow only if n is 3k + 1.
        for (int k = 0; k < 4; ++k) {
            text << "  40\n0\n";
        }
        float running = 0.0f;
        // i is the index of the segment's last control point, which is also the first of the next
        // segment: 0 to 3, then 3 to 6.
        for (std::int32_t i = 3; i < n; i += 3) {
            const SplineVector segment[4] = {points.at(i - 3), points.at(i - 2), points.at(i - 1),
                                             points.at(i)};
            // Measured on the points before scaling. That does no harm, because multiplying all
            // knots by one factor leaves the curve unchanged.
            running += calculateSplineLength(segment);
            // The last segment closes the curve and needs the fourfold knot; the others end at a
            // joint.
            const int repeats = i + 3 < n ? 3 : 4;
            for (int k = 0; k < repeats; ++k) {
                text << "  40\n" << running << "\n";
            }
        }
        // Writes one point with the group codes it is given, because control points and fit points
        // differ only in these. The text for z already contains its value, 0, as the drawing is
        // flat.
        const auto appendPoint = [&](const char* x, const char* y, const char* z,
                                     const SplineVector& p) {
            const float px = p.x * scale + xOffset;
            const float py = yFlip - p.y * scale;
            text << x << px << "\n" << y << py << "\n" << z;
        };
        for (std::int32_t j = 0; j < n; ++j) {
            appendPoint("  10\n", "  20\n", "  30\n0\n", points.at(j));
        }
        // Every third control point is the end of a segment, where the curve passes through the
        // point itself, so these serve as the fit points. For n = 7 they are points 0, 3 and 6,
        // the n / 3 + 1 = 3 announced above.
        for (std::int32_t j = 0; j < n; j += 3) {
            appendPoint("  11\n", "  21\n", "  31\n0\n", points.at(j));
        }
        ++handle;
    }
    return text.str();
}

// Approximates the length of one cubic Bézier segment by adding up 50 straight chords between
// points on it. Chords cut the corners of a bend, so the sum is slightly short for a curved
// segment. For control points at x = 0, 1, 2 and 3 on a line, each chord is 0.06 and the sum is 3,
// apart from rounding.
float DXF::calculateSplineLength(const SplineVector (&points)[4]) {
    // The point at t, as a sum of the four control points with weights that add up to 1; t = 0
    // gives the first and t = 1 the last.
    const auto at = [&](float t) {
        const float s = 1.0f - t;
        return points[0] * (s * s * s) + points[1] * (3 * t * s * s) + points[2] * (3 * t * t * s) +
               points[3] * (t * t * t);
    };
    float length = 0.0f;
    SplineVector previous = at(0.0f);
    for (int k = 1; k <= 50; ++k) {
        // Computing t from k, and not by adding 0.02 again and again, keeps rounding errors from
        // piling up on the way to 50 * 0.02 = 1.
        const SplineVector next = at(static_cast<float>(k) * 0.02f);
        length += (next - previous).length();
        previous = next;
    }
    return length;
}

}  // namespace Lumora
