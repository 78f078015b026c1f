#pragma once
// A system library that the program opens when a conversion first needs it rather than when the
// program starts. Scripts start the command line once per file, and every library linked in the
// usual way is loaded and relocated at each start, needed or not: Tesseract alone (with the
// network and crypto libraries it brings) costs more than the rest of the start put together.
// The libraries that only some conversions use (text recognition, the ZIP reader and writer,
// the workbook writer) are therefore opened by name and their functions looked up here.
//
// A library once opened stays loaded for the life of the process, as one linked at start does:
// nothing is unloaded while a static destructor or another thread could still call into it.

#include <string>
#include <type_traits>

// A member of a table of a library's functions: a pointer of the function's own type, named as
// the function is. A table lists its functions once, as LIST(X) with X(name) for each, and
// declares its members with QUORVANE_FUNCTION_TABLE(LIST).
#define QUORVANE_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;

// The members of a table of a library's functions: one pointer per function of LIST, and
// each_function(f), which calls f(pointer, "name") for each, so that SharedLibrary::fill can
// look them all up.
#define QUORVANE_FUNCTION_TABLE(LIST) \
    LIST(QUORVANE_FUNCTION_POINTER)   \
    template <class F>                \
    void each_function(F&& f) {       \
        LIST(QUORVANE_EACH_FUNCTION)  \
    }
#define QUORVANE_EACH_FUNCTION(name) f(name, #name);

namespace quorvane {

class SharedLibrary {
  public:
    // Opens the library by its soname ("libarchive.so.13"). Throws Kind naming the library, the
    // conversion that needs it and the loader's reason when it cannot be opened.
    template <class Kind>
    static SharedLibrary open(const std::string& soname, const std::string& needed_for) {
        SharedLibrary library(soname, needed_for);
        if (library.handle_ == nullptr) {
            throw Kind(library.failure());
        }
        return library;
    }

    // The address of a function of the library, as the function pointer type F (decltype of
    // the function's declaration in the library's header). Throws Kind when it is missing.
    template <class F, class Kind>
    F function(const char* name) const {
        void* address = lookup(name);
        if (address == nullptr) {
            throw Kind(missing_function(name));
        }
        return reinterpret_cast<F>(address);
    }

    // Looks up every function of a table declared with QUORVANE_FUNCTION_TABLE. Throws Kind
    // naming the first one that is missing.
    template <class Kind, class Table>
    void fill(Table& table) const {
        table.each_function([this](auto& pointer, const char* name) {
            pointer = function<std::remove_reference_t<decltype(pointer)>, Kind>(name);
        });
    }

    // Opens the library and looks up every function of a table declared with
    // QUORVANE_FUNCTION_TABLE, throwing Kind as open() and fill() do.
    template <class Kind, class Table>
    static Table opened_table(const std::string& soname, const std::string& needed_for) {
        Table table;
        open<Kind>(soname, needed_for).template fill<Kind>(table);
        return table;
    }

    // The address of a symbol of the library or of the libraries it brought in, or null.
    void* lookup(const char* name) const;

  private:
    SharedLibrary(std::string soname, std::string needed_for);
    std::string failure() const;
    std::string missing_function(const char* name) const;

    std::string soname_;
    std::string needed_for_;
    void* handle_ = nullptr;
    std::string error_;  // the loader's reason when handle_ is null
};

}  // namespace quorvane
