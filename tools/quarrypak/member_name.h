// A member's name as stored, whole: it may be longer than the entry's
// fixed buffer and may hold any byte, so it is always taken with its size.
#pragma once
#include <string>

#include "quarrypak.h"

std::string whole_name(const MemberEntry* e);
// The whole name as it may be printed (see shown()), as this system reads
// it (name_on_this_system).
std::string shown_name(const MemberEntry* e);
// Whether `wanted` names the member (as this system reads its name): a..z
// match A..Z, every other byte only itself, over the whole of both names.
bool names_match(const std::string& wanted, const MemberEntry* e);
