#pragma once
// Names of the favourite marks, the tags of group 0: tag 0 is "Junk", tag n
// (1..98) is "Favourite n" with the number as its alternative name.
#include <string>
#include <string_view>

// "None" for -1, "Junk" for 0, "Favourite n" for 1..98, "?" otherwise.
std::string favouriteMarkName(int mark);

// 0 for "Junk"; n for "Favourite" + one byte + the decimal n (1..99, digits
// only); -1 for every other name.
int parseFavouriteMark(std::string_view name);

// "" for 0 and -1, the decimal number for 1..98, "?" otherwise.
std::string favouriteMarkNumberText(int mark);

// The mark a folder or menu name stands for: 0 for "Junk"; for a name of at
// least 11 characters beginning with "Favourite", the leading decimal digits
// from the 11th character on, when they make 1..99; -1 otherwise. More
// lenient than parseFavouriteMark ("Favourite 7 copy" gives 7), as names
// typed or translated by people are read here.
int parseFavouriteMarkName(std::string_view name);

// "FavIcon-None" for -1, "JunkIcon" for 0, "FavIcon-n" for 1..98, "" otherwise.
std::string favouriteMarkIconName(int mark);
