/*
 * Turns a member entry into its whole stored name. shown_name and names_match both pass that name
 * through name_on_this_system first, so printing and matching see the same reading of the name.
 */
#include "member_name.h"

#include "commands.h"
#include "tool_os.h"

std::string whole_name(const MemberEntry* e)
{
    if (!e->whole_name)
        return e->name;
    return std::string(e->whole_name, e->whole_name_size);
}

std::string shown_name(const MemberEntry* e)
{
    std::string name = name_on_this_system(whole_name(e));
    return shown(name.data(), name.size());
}

namespace {

char folded(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

}  // namespace

bool names_match(const std::string& wanted, const MemberEntry* e)
{
    std::string name = name_on_this_system(whole_name(e));
    // Names of different lengths never match, so the loop below compares only names of equal
    // length.
    if (name.size() != wanted.size())
        return false;
    for (size_t i = 0; i < name.size(); i++)
        if (folded(name[i]) != folded(wanted[i]))
            return false;
    return true;
}
