// Entries 25-45: the text routines. Positions count from 0; case and every
// blank matter.
#include "catalogue/Rows.h"
#include "catalogue/Samples.h"

namespace catalogue::rows {
namespace {

using R = bindings::RoutineId;
using namespace expect;
constexpr const char* HelloWorld = "Hello world";
constexpr const char* Padded = samples::Padded.data();

constexpr std::array<Entry, 21> Rows = {
    /* 25 */ one(R::Character, {13}, FirstChar{'\r'}),
    /* 26 */ one(R::CRLF, {}, Text{"\r\n"}),
    /* 27 */ Entry("FindFirstWord"),
    /* 28 */ Entry("FindNextWord"),
    /* 29 */ Entry("FindNthWord"),
    /* 30 */ one(R::FindWord, {HelloWorld, 0}, Text{"Hello"}),
    /* 31 */ one(R::FindWordIndex, {HelloWorld, 5}, Integer{6}),
    /* 32 */ one(R::Left, {HelloWorld, 3}, Text{"Hel"}),
    /* 33 */ one(R::lrTrim, {Padded}, Text{"Hello world"}),
    /* 34 */ one(R::lTrim, {Padded}, Text{"Hello world   "}),
    /* 35 */ one(R::Mid, {HelloWorld, 3, 4}, Text{"lo w"}),
    /* 36 */ one(R::PadLeft, {"Hello", " ", 10}, Text{"     Hello"}),
    /* 37 */ one(R::PadRight, {"Hello", " ", 10}, Text{"Hello     "}),
    /* 38 */ one(R::ProperCase, {"hello world"}, Text{"Hello World"}),
    /* 39 */ Entry("QPushQueue"),
    /* 40 */ one(R::Right, {"Hello World", 5}, Text{"World"}),
    /* 41 */ one(R::rTrim, {Padded}, Text{"   Hello world"}),
    /* 42 */ one(R::StringLength, {"Hello"}, Integer{5}),
    /* 43 */ Entry("Strip"),
    /* 44 */ one(R::StripString, {"Hello 234 World", "34 "}, Text{"Hello2World"}),
    /* 45 */ one(R::SubStr, {"World", "hello World"}, Integer{6}),
};
static_assert(allFit(Rows));

} // namespace

constinit const std::array<Entry, 21> TextEntries = Rows;

} // namespace catalogue::rows
