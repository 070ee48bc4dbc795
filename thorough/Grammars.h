// Texts built from the grammars of the routines that read a language: name
// formats, expressions and their variables, cycle expressions, regular
// expressions, and surnames for the phonetic index. Each generator mixes
// valid texts with the errors its grammar names (unknown escapes, unclosed
// texts, missing operands, bad tokens), and each has a list of edges.
#pragma once

#include "thorough/Random.h"

#include <string>
#include <vector>

namespace thorough::grammars {

std::string nameFormat(Random& random);
std::vector<std::string> nameFormatEdges();
// A prefix, first name, middle initial, last name or suffix: often empty.
std::string namePart(Random& random);

std::string expression(Random& random);
std::vector<std::string> expressionEdges();
// "d1 {12/1/97} s1 'hello world' n1 15" and the like; the names match the
// ones expression() uses.
std::string variables(Random& random);
std::vector<std::string> variablesEdges();

std::string cycleExpression(Random& random);
std::vector<std::string> cycleExpressionEdges();

std::string regularExpression(Random& random);
std::vector<std::string> regularExpressionEdges();
// A text over the small alphabet the patterns use, so that some match.
std::string matchedText(Random& random);
std::vector<std::string> matchedTextEdges();

std::string surname(Random& random);
std::vector<std::string> surnameEdges();

} // namespace thorough::grammars
