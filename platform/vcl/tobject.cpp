// TObject's class name, read from the C++ run-time type information; and the error of an
// empty method closure's call.
#include "platform/vcl/tobject.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include "platform/vcl/closure.h"
#include "platform/vcl/sysutils.h"

AnsiString TObject::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // Drop namespaces, but not the "::" inside template arguments.
    const size_t open = name.find('<');
    const size_t cut = name.rfind("::", open == std::string::npos ? name.size() : open);
    if (cut != std::string::npos) name.erase(0, cut + 2);
    return AnsiString(name);
}

void vcl_detail::EmptyClosureCalled() {
    throw EAccessViolation("Call of an unassigned method closure");
}
