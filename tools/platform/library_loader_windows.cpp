// load_cldaisy for plovrin.exe: plovrin.dll beside the program first, so that
// a program and the DLL shipped with it stay together; where there is none,
// plovrin.dll by name, in the system's order without the current folder: the
// system folder, then the folders of PATH. A DLL planted in whatever folder
// the tool is run from is never loaded.
#include <windows.h>

#include <string>

#include "platform/library_loader.h"

namespace plovrin::platform {

namespace {

std::string system_message(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : std::string();
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    if (message.empty()) message = "system error";
    return message + " (error " + std::to_string(code) + ")";
}

// plovrin.dll in the folder of this program, or empty when that folder's
// name cannot be had.
std::wstring beside_the_program() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    return path.substr(0, slash + 1) + L"plovrin.dll";
}

std::string narrow(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return "plovrin.dll";
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<std::size_t>(n) - 1);
    return s;
}

// plovrin.dll from the system folder, else the first folder of PATH that
// holds it; LoadLibrary's own search would try the current folder too.
HMODULE load_by_name() {
    HMODULE module = LoadLibraryExW(L"plovrin.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module) return module;
    const DWORD error = GetLastError();
    const DWORD length = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (length == 0) {
        SetLastError(error);
        return nullptr;
    }
    std::wstring folders(length, L'\0');
    folders.resize(GetEnvironmentVariableW(L"PATH", folders.data(), length));
    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = SearchPathW(folders.c_str(), L"plovrin.dll", nullptr,
                                    static_cast<DWORD>(found.size()), found.data(), nullptr);
        if (n == 0) {
            SetLastError(error);
            return nullptr;
        }
        if (n < found.size()) {
            found.resize(n);
            return LoadLibraryExW(found.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        }
        found.resize(n);
    }
}

}  // namespace

cldaisy_fn load_cldaisy(const std::string& path, std::string& error) {
    HMODULE module = nullptr;
    std::string name = path;
    if (path.empty()) {
        const std::wstring own = beside_the_program();
        if (!own.empty() && GetFileAttributesW(own.c_str()) != INVALID_FILE_ATTRIBUTES) {
            name = narrow(own);
            module = LoadLibraryW(own.c_str());
        } else {
            name = "plovrin.dll";
            module = load_by_name();
        }
    } else {
        module = LoadLibraryA(path.c_str());
    }
    if (!module) {
        error = "cannot load " + name + ": " + system_message(GetLastError());
        return nullptr;
    }
    const FARPROC symbol = GetProcAddress(module, "cldaisy_");
    if (!symbol) {
        error = name + " has no routine cldaisy_";
        FreeLibrary(module);
        return nullptr;
    }
    // The library stays loaded for the rest of the run.
    return reinterpret_cast<cldaisy_fn>(reinterpret_cast<void*>(symbol));
}

}  // namespace plovrin::platform
