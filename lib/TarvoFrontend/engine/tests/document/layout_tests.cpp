// Golden box dumps of small documents. Fixed font metrics: every character is half the
// font size wide, line boxes are 1 em high (line-height: 1 on body), font-size 10px.

#include <gtest/gtest.h>

#include "layout_support.hpp"

using layout_test::layout_dump;

namespace {

struct GoldenCase {
  // Becomes the last part of the test name, so it must be unique in the table and made of letters
  // and digits, as GoogleTest requires. MatchesDump also compares it to choose the pixel ratio, so
  // renaming DpUnitsAndDisplayNone there and here must go together.
  const char* name;
  // Appended after the body rule in layout_dump, so it can override that rule. That rule sets
  // display for body alone, which is why the entries give their own div and p elements
  // display:block. Scrollbars take their thickness from here as well: in OverflowScroll the 8px
  // bar leaves 100 - 8 = 92 for the children, and the slider is 50 * 50 / 90 = 27.78 high, the
  // visible share of the 90px content.
  const char* sheet;
  // Becomes the content of body. Text between tags counts, so stray spaces or line breaks added
  // for readability could create extra text nodes. Text width follows from the character count: in
  // OverflowAutoGetsBarOnlyWhenNeeded "one two three four" has 18 characters, 18 * 5 = 90, and
  // exactly fills the 90px left after 5px padding on both sides and a 10px bar are taken from the
  // 110px box.
  const char* markup;
  // One row per box, indented two spaces per level: tag, id and classes, then x, y, width and
  // height. Positions are relative to the document, not the parent, and sizes include padding and
  // border: "label" is 25 wide, plus 2 * 2 padding and 2 * 1 border, giving 31. Rows for text
  // lines have x, y and width but no height. Fractions are rounded to two decimals, as in 66.67.
  // Elements with display:none have no row. The comparison is exact, so spaces and the final
  // newline matter.
  const char* expected;
};

// Flex entries follow from the free space. In NestedFlexGrowAndShrink the column has 100 - 20 - 2
// * 5 = 70 left, shared 1:3 as 17.5 and 52.5; the second row is 300 + 300 + 10 - 400 = 210 too
// wide and shrinks 1:3, by 52.5 and 157.5, to 247.5 and 142.5. In FlexBasisAndMinMax both items
// would reach 150, but #b stops at 120 and #a takes the rest, 180. In FractionalFlexFactors the
// grow factors add up to 0.5, so just half of the 200px is handed out, 50 to each item.
const GoldenCase kCases[] = {
    {"NestedFlexGrowAndShrink",
     "div{display:block} .row{display:flex; width:400px; height:100px; column-gap:10px}"
     ".col{display:flex; flex-direction:column; flex:1; row-gap:5px} .g1{flex-grow:1} .g3{flex-grow:3}"
     ".fix{height:20px} .s{width:300px; flex-shrink:1} .s2{width:300px; flex-shrink:3}",
     "<div class='row'><div id='c1' class='col'><div id='x' class='fix'/><div id='y' class='g1'/>"
     "<div id='z' class='g3'/></div><div id='w' style='width:100px'/></div>"
     "<div class='row' id='shr'><div id='s1' class='s'/><div id='s2' class='s2'/></div>",
     "body 0 0 800 200\n"
     "  div.row 0 0 400 100\n"
     "    div#c1.col 0 0 290 100\n"
     "      div#x.fix 0 0 290 20\n"
     "      div#y.g1 0 25 290 17.5\n"
     "      div#z.g3 0 47.5 290 52.5\n"
     "    div#w 300 0 100 100\n"
     "  div#shr.row 0 100 400 100\n"
     "    div#s1.s 0 100 247.5 100\n"
     "    div#s2.s2 257.5 100 142.5 100\n"},
    {"FlexJustifyAlignAndReverse",
     "div{display:block} .r{display:flex; width:300px; height:40px; justify-content:space-between; align-items:center}"
     ".r div{width:50px; height:10px} .rr{display:flex; flex-direction:row-reverse; width:300px; height:20px; justify-content:flex-start}"
     ".rr div{width:40px; height:20px} .c{display:flex; flex-direction:column; width:100px; align-items:flex-end}"
     ".c div{width:30px; height:10px} .e{display:flex; width:300px; justify-content:space-evenly} .e div{width:60px; height:5px}",
     "<div class='r'><div id='a'/><div id='b'/><div id='c'/></div>"
     "<div class='rr'><div id='r1'/><div id='r2'/></div>"
     "<div class='c'><div id='k1'/><div id='k2' style='align-self:stretch; width:auto'/></div>"
     "<div class='e'><div id='e1'/><div id='e2'/></div>",
     "body 0 0 800 85\n"
     "  div.r 0 0 300 40\n"
     "    div#a 0 15 50 10\n"
     "    div#b 125 15 50 10\n"
     "    div#c 250 15 50 10\n"
     "  div.rr 0 40 300 20\n"
     "    div#r1 260 40 40 20\n"
     "    div#r2 220 40 40 20\n"
     "  div.c 0 60 100 20\n"
     "    div#k1 70 60 30 10\n"
     "    div#k2 0 70 100 10\n"
     "  div.e 0 80 300 5\n"
     "    div#e1 60 80 60 5\n"
     "    div#e2 180 80 60 5\n"},
    {"FlexBasisAndMinMax",
     "div{display:block} .r{display:flex; width:300px; height:10px} .r div{height:10px}"
     "#a{flex:1 1 100px} #b{flex:1 1 100px; max-width:120px} #c{flex:0 1 200px; min-width:150px}",
     "<div class='r'><div id='a'/><div id='b'/></div><div class='r'><div id='c'/><div id='d' style='flex:0 1 200px'/></div>",
     "body 0 0 800 20\n"
     "  div.r 0 0 300 10\n"
     "    div#a 0 0 180 10\n"
     "    div#b 180 0 120 10\n"
     "  div.r 0 10 300 10\n"
     "    div#c 0 10 150 10\n"
     "    div#d 150 10 150 10\n"},
    {"AutoHeightFlexKeepsMinMax",
     "div{display:block} .c{display:flex; flex-direction:column; width:50px; min-height:60px; padding:5px}"
     ".c div{height:10px} .g{flex-grow:1} .r{display:flex; width:100px; min-height:40px} .r div{width:10px}"
     ".m{display:flex; flex-direction:column; max-height:25px; overflow:hidden; width:50px} .m div{height:10px; flex-shrink:0}",
     "<div class='c'><div id='a'/><div id='b' class='g'/></div><div class='r'><div id='s'/></div>"
     "<div class='m'><div/><div/><div id='third'/></div>",
     "body 0 0 800 135\n"
     "  div.c 0 0 60 70\n"
     "    div#a 5 5 50 10\n"
     "    div#b.g 5 15 50 50\n"
     "  div.r 0 70 100 40\n"
     "    div#s 0 70 10 40\n"
     "  div.m 0 110 50 25\n"
     "    div 0 110 50 10\n"
     "    div 0 120 50 10\n"
     "    div#third 0 130 50 10\n"},
    {"FractionalFlexFactors",
     "div{display:block} .r{display:flex; width:200px; height:5px} .g{flex:0.25 1 0px} .s{width:100px; flex-shrink:0.25}",
     "<div class='r'><div id='g1' class='g'/><div id='g2' class='g'/></div>"
     "<div class='r' style='width:150px'><div id='s1' class='s'/><div id='s2' class='s'/></div>",
     "body 0 0 800 10\n"
     "  div.r 0 0 200 5\n"
     "    div#g1.g 0 0 50 5\n"
     "    div#g2.g 50 0 50 5\n"
     "  div.r 0 5 150 5\n"
     "    div#s1.s 0 5 87.5 5\n"
     "    div#s2.s 87.5 5 87.5 5\n"},
    {"ReverseMarginsAndOverflowingSpaceAround",
     "div{display:block} .rr{display:flex; flex-direction:row-reverse; width:100px; height:5px} .rr div{width:20px; margin-left:5px; margin-right:10px}"
     ".sa{display:flex; width:100px; height:5px; justify-content:space-around; flex-shrink:0} .sa div{width:60px; flex-shrink:0}",
     "<div class='rr'><div id='a'/><div id='b'/></div><div class='sa'><div id='c'/><div id='d'/></div>",
     "body 0 0 800 10\n"
     "  div.rr 0 0 100 5\n"
     "    div#a 70 0 20 5\n"
     "    div#b 35 0 20 5\n"
     "  div.sa 0 5 100 5\n"
     "    div#c -10 5 60 5\n"
     "    div#d 50 5 60 5\n"},
    {"FlexItemsKeepTheirContentSize",
     "div{display:block} scrollbarvertical{width:5px} .list{display:flex; flex-direction:column; height:50px; width:60px; overflow-y:auto}"
     ".list div{height:20px} .r{display:flex; width:60px} .fixed{width:50px; flex-shrink:0}",
     "<div class='list'><div id='r0'/><div/><div/><div id='r3'/></div>"
     "<div class='r'><div id='t'>long ab</div><div class='fixed'/></div>"
     "<div class='r'><div id='z' style='min-width:0'>long ab</div><div class='fixed'/></div>"
     "<div class='r'><div id='h' style='overflow:hidden'>long ab</div><div class='fixed'/></div>",
     "body 0 0 800 110\n"
     "  div.list 0 0 60 50 scroll=0,0 extent=55x80 vbar\n"
     "    div#r0 0 0 55 20\n"
     "    div 0 20 55 20\n"
     "    div 0 40 55 20\n"
     "    div#r3 0 60 55 20\n"
     "    scrollbarvertical 55 0 5 50\n"
     "      slidertrack 55 0 5 50\n"
     "      sliderbar 55 0 5 31.25\n"
     "      sliderarrowdec 55 0 5 0\n"
     "      sliderarrowinc 55 50 5 0\n"
     "  div.r 0 50 60 20\n"
     "    div#t 0 50 20 20\n"
     "      #text \"long ab\" 0 50 20 20\n"
     "        line \"long\" 0 50 20\n"
     "        line \"ab\" 0 60 10\n"
     "    div.fixed 20 50 50 20\n"
     "  div.r 0 70 60 20\n"
     "    div#z 0 70 10 20\n"
     "      #text \"long ab\" 0 70 20 20\n"
     "        line \"long\" 0 70 20\n"
     "        line \"ab\" 0 80 10\n"
     "    div.fixed 10 70 50 20\n"
     "  div.r 0 90 60 20\n"
     "    div#h 0 90 10 20\n"
     "      #text \"long ab\" 0 90 20 20\n"
     "        line \"long\" 0 90 20\n"
     "        line \"ab\" 0 100 10\n"
     "    div.fixed 10 90 50 20\n"},
    {"AutoMargins",
     "div{display:block} #box{width:200px; height:20px; margin: 0 auto} #r{width:100px; margin-left:auto; height:10px}"
     ".fr{display:flex;width:300px;height:40px} .fr div{width:50px;height:10px} #m{margin:auto}",
     "<div id='box'/><div id='r'/><div class='fr'><div id='m'/><div id='n' style='margin-left:auto'/></div>",
     "body 0 0 800 70\n"
     "  div#box 300 0 200 20\n"
     "  div#r 700 20 100 10\n"
     "  div.fr 0 30 300 40\n"
     "    div#m 66.67 45 50 10\n"
     "    div#n 250 30 50 10\n"},
    {"PercentagesAndClamps",
     "div{display:block} #o{width:50%; height:25%; padding:10px; box-sizing:border-box} #i{width:50%; height:50%}"
     "#mm{width:10%; min-width:150px; max-height:30px; height:100px} #mx{max-width:120px; min-height:15px}"
     "#h{height:200px; width:100px} #h div{height:25%; width:50%; padding:5px}",
     "<div id='o'><div id='i'/></div><div id='mm'/><div id='mx'/><div id='h'><div id='q'/></div>",
     "body 0 0 800 265\n"
     "  div#o 0 0 400 20\n"
     "    div#i 10 10 190 0\n"
     "  div#mm 0 20 150 30\n"
     "  div#mx 0 50 120 15\n"
     "  div#h 0 65 100 200\n"
     "    div#q 0 65 60 60\n"},
    {"AbsoluteAndRelative",
     "div{display:block} #rel{position:relative; width:200px; height:100px; margin-left:50px; top:10px}"
     "#a1{position:absolute; left:10px; top:5px; width:20px; height:20px}"
     "#a2{position:absolute; right:0; bottom:0; width:30%; height:10px}"
     "#a3{position:absolute; left:10px; right:10px; top:0; bottom:0} #st{height:30px} #a4{position:absolute; width:5px; height:5px}",
     "<div id='rel'><div id='a1'/><div id='a2'/><div id='a3'/><div id='st'/><div id='a4'/></div>",
     "body 0 0 800 100\n"
     "  div#rel 50 10 200 100\n"
     "    div#a1 60 15 20 20\n"
     "    div#a2 190 100 60 10\n"
     "    div#a3 60 10 180 100\n"
     "    div#st 50 10 200 30\n"
     "    div#a4 50 40 5 5\n"},
    {"FixedUsesTheDocument",
     "div{display:block} #rel{position:relative; margin:20px; width:100px; height:100px}"
     "#f{position:fixed; right:10px; top:10px; width:30px; height:30px} #ab{position:absolute; left:0; top:0; width:5px; height:5px}",
     "<div id='rel'><div id='f'/><div id='ab'/></div>",
     "body 0 0 800 140\n"
     "  div#rel 20 20 100 100\n"
     "    div#f 760 10 30 30\n"
     "    div#ab 20 20 5 5\n"},
    {"OverflowScroll",
     "div{display:block} scrollbarvertical{width:8px} #s{width:100px; height:50px; overflow-y:scroll} #s div{height:30px}"
     "#au{width:100px;height:50px;overflow:auto} #au div{height:20px}",
     "<div id='s'><div id='c1'/><div id='c2'/><div id='c3'/></div><div id='au'><div id='d1'/></div>",
     "body 0 0 800 100\n"
     "  div#s 0 0 100 50 scroll=0,0 extent=92x90 vbar\n"
     "    div#c1 0 0 92 30\n"
     "    div#c2 0 30 92 30\n"
     "    div#c3 0 60 92 30\n"
     "    scrollbarvertical 92 0 8 50\n"
     "      slidertrack 92 0 8 50\n"
     "      sliderbar 92 0 8 27.78\n"
     "      sliderarrowdec 92 0 8 0\n"
     "      sliderarrowinc 92 50 8 0\n"
     "  div#au 0 50 100 50\n"
     "    div#d1 0 50 100 20\n"},
    {"OverflowAutoGetsBarOnlyWhenNeeded",
     "div{display:block} scrollbarvertical{width:10px} sliderarrowdec, sliderarrowinc{height:5px}"
     "#au{width:100px;height:20px;overflow-y:auto; padding:5px} #au p{display:block}",
     "<div id='au'><p>one two three four five six seven eight nine ten</p></div>",
     "body 0 0 800 30\n"
     "  div#au 0 0 110 30 scroll=0,0 extent=100x40 vbar\n"
     "    p 5 5 90 30\n"
     "      #text \"one two three four five six seven eight nine ten\" 5 5 90 30\n"
     "        line \"one two three four\" 5 5 90\n"
     "        line \"five six seven\" 5 15 70\n"
     "        line \"eight nine ten\" 5 25 70\n"
     "    scrollbarvertical 100 0 10 30\n"
     "      slidertrack 100 5 10 20\n"
     "      sliderbar 100 5 10 15\n"
     "      sliderarrowdec 100 0 10 5\n"
     "      sliderarrowinc 100 25 10 5\n"},
    {"Transforms",
     "div{display:block} #t{width:100px; height:50px; margin-left:100px; transform: translate(10px, 50%) rotate(90deg)}"
     "#sc{width:20px;height:20px;transform:scale(2)}",
     "<div id='t'/><div id='sc'/>",
     "body 0 0 800 70\n"
     "  div#t 100 0 100 50 transform=[0 1 -1 0 185 -100] bounds=135 0 50 100\n"
     "  div#sc 0 50 20 20 transform=[2 0 0 2 -10 -60] bounds=-10 40 40 40\n"},
    {"ParagraphWrapsAndAligns",
     "p{display:block; width:60px} .c{text-align:center} .rt{text-align:right}",
     "<p id='a'>one two three four</p><p class='c'>ab cd ef</p><p class='rt'>xy</p><p>averyveryverylongword x</p>",
     "body 0 0 800 60\n"
     "  p#a 0 0 60 20\n"
     "    #text \"one two three four\" 0 0 50 20\n"
     "      line \"one two\" 0 0 35\n"
     "      line \"three four\" 0 10 50\n"
     "  p.c 0 20 60 10\n"
     "    #text \"ab cd ef\" 10 20 40 10\n"
     "      line \"ab cd ef\" 10 20 40\n"
     "  p.rt 0 30 60 10\n"
     "    #text \"xy\" 50 30 10 10\n"
     "      line \"xy\" 50 30 10\n"
     "  p 0 40 60 20\n"
     "    #text \"averyveryverylongword x\" 0 40 105 20\n"
     "      line \"averyveryverylongword\" 0 40 105\n"
     "      line \"x\" 0 50 5\n"},
    {"InlineRunsWhiteSpaceAndTransform",
     "p{display:block; width:60px} .up{text-transform:uppercase} .cap{text-transform:capitalize}"
     ".pre{white-space:pre} .nw{white-space:nowrap} .pl{white-space:pre-line} b{font-size:20px}",
     "<p class='up'>up <b>big</b> x</p><p class='pre'>a  b\r\nc</p><p class='nw'>no wrap here at all</p>"
     "<p>x<br/>y &amp; &lt;z&gt;</p><p class='pl'>  a   b\r\n c</p><p class='cap'>hi there</p>",
     "body 0 0 800 100\n"
     "  p.up 0 0 60 20\n"
     "    #text \"up \" 0 8 15 10\n"
     "      line \"UP \" 0 8 15\n"
     "    b 15 0 30 20\n"
     "      #text \"big\" 15 0 30 20\n"
     "        line \"BIG\" 15 0 30\n"
     "    #text \" x\" 45 8 10 10\n"
     "      line \" X\" 45 8 10\n"
     "  p.pre 0 20 60 20\n"
     "    #text \"a  b\\r\\nc\" 0 20 20 20\n"
     "      line \"a  b\" 0 20 20\n"
     "      line \"c\" 0 30 5\n"
     "  p.nw 0 40 60 10\n"
     "    #text \"no wrap here at all\" 0 40 95 10\n"
     "      line \"no wrap here at all\" 0 40 95\n"
     "  p 0 50 60 20\n"
     "    #text \"x\" 0 50 5 10\n"
     "      line \"x\" 0 50 5\n"
     "    br 5 50 0 10\n"
     "    #text \"y & <z>\" 0 60 35 10\n"
     "      line \"y & <z>\" 0 60 35\n"
     "  p.pl 0 70 60 20\n"
     "    #text \"  a   b\\r\\n c\" 0 70 15 20\n"
     "      line \"a b\" 0 70 15\n"
     "      line \"c\" 0 80 5\n"
     "  p.cap 0 90 60 10\n"
     "    #text \"hi there\" 0 90 40 10\n"
     "      line \"Hi There\" 0 90 40\n"},
    {"InlineBoxEdges",
     "p{display:block; width:100px} span{padding:2px 4px; border:1px #fff; margin:0 3px} i{padding-left:6px}",
     "<p>ab <span id='s'>cd</span> ef<i></i>g</p>",
     "body 0 0 800 10\n"
     "  p 0 0 100 10\n"
     "    #text \"ab \" 0 0 15 10\n"
     "      line \"ab \" 0 0 15\n"
     "    span#s 18 -3 20 16\n"
     "      #text \"cd\" 23 0 10 10\n"
     "        line \"cd\" 23 0 10\n"
     "    #text \" ef\" 41 0 15 10\n"
     "      line \" ef\" 41 0 15\n"
     "    i 56 0 6 10\n"
     "    #text \"g\" 62 0 5 10\n"
     "      line \"g\" 62 0 5\n"},
    {"ShrinkToFitAndTextInFlex",
     "div{display:block} .r{display:flex; width:200px; align-items:flex-start} .b{padding:2px; border:1px solid red}",
     "<div class='r'><div class='b' id='l'>label</div><div id='g' style='flex-grow:1; height:4px'/>tail</div>",
     "body 0 0 800 16\n"
     "  div.r 0 0 200 16\n"
     "    div#l.b 0 0 31 16\n"
     "      #text \"label\" 3 3 25 10\n"
     "        line \"label\" 3 3 25\n"
     "    div#g 31 0 149 4\n"
     "    #text \"tail\" 180 0 20 10\n"
     "      line \"tail\" 180 0 20\n"},
    {"JustifiedParagraph",
     "p{display:block; width:60px; text-align:justify}",
     "<p>aa bb cc dd ee ff<br/>gg hh</p>",
     "body 0 0 800 30\n"
     "  p 0 0 60 30\n"
     "    #text \"aa bb cc dd ee ff\" 0 0 60 20\n"
     "      line \"aa \" 0 0 15\n"
     "      line \"bb \" 16.67 0 15\n"
     "      line \"cc \" 33.33 0 15\n"
     "      line \"dd\" 50 0 10\n"
     "      line \"ee \" 0 10 15\n"
     "      line \"ff\" 15 10 10\n"
     "    br 25 10 0 10\n"
     "    #text \"gg hh\" 0 20 25 10\n"
     "      line \"gg \" 0 20 15\n"
     "      line \"hh\" 15 20 10\n"},
    {"DpUnitsAndDisplayNone",
     "div{display:block} #a{width:100dp; height:10dp; margin-top:5dp} #n{display:none; height:50px}",
     "<div id='n'><div id='inner'/></div><div id='a'/>",
     "body 0 0 800 30\n"
     "  div#a 0 10 200 20\n"},
};

// Empty because there is nothing to set up: layout_dump creates the context and document itself.
// The class exists to carry the GoldenCase parameter type.
class GoldenLayout : public ::testing::TestWithParam<GoldenCase> {};

// Runs once per entry of kCases. In the Transforms entry the matrix acts on document coordinates:
// the centre of #t, (150, 25), maps to x = -25 + 185 = 160 and y = 150 - 100 = 50, which is the
// move by 10px and by 50% of its 50px height. The untransformed box stays in the flow, so #sc
// still starts at y 50.
TEST_P(GoldenLayout, MatchesDump) {
  // A reference is enough, since GoogleTest keeps the parameter alive for the whole test.
  const GoldenCase& c = GetParam();
  // The string_view makes this a comparison of characters; two const char pointers would compare
  // addresses. With ratio 2 the 5dp margin, 100dp width and 10dp height of #a become 10, 200 and
  // 20, so body is 10 + 20 = 30 high. At ratio 1 the same entry would give a 100 by 10 box at y 5
  // and fail. Any other entry that uses dp lengths gets ratio 1 unless it is added to this
  // condition.
  const float dp = std::string_view(c.name) == "DpUnitsAndDisplayNone" ? 2.0f : 1.0f;
  // The size has to be spelled out because dp comes after it in the parameter list. Its width
  // shows up as the 800 on every body row, while body height follows the content. Fixed boxes use
  // it too: in FixedUsesTheDocument #f sits at 800 - 10 - 30 = 760, although its parent is 100px
  // wide. EXPECT compares contents, because the left side is a std::string, and prints both dumps
  // on a mismatch.
  EXPECT_EQ(layout_dump(c.sheet, c.markup, {800, 600}, dp), c.expected);
}

// Creates one test per entry, named like Documents/GoldenLayout.MatchesDump/AutoMargins, so a
// single layout can be run with a filter such as *AutoMargins. A new entry in kCases is picked up
// without further registration. The lambda replaces the default numeric suffix, which would shift
// whenever an entry was inserted earlier in the table.
INSTANTIATE_TEST_SUITE_P(Documents, GoldenLayout, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
