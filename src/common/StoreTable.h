// What the main manager asks of a store: each store (the package set, the pak manager, the
// sibling bridge) fills one table of these operations once, and the main manager walks its
// stores in their routing order through the tables alone. Every operation takes the store's
// object first; a name operation then takes the name and what it gives back, a handle
// operation a handle that the same store made.
#ifndef ZK_COMMON_STORETABLE_H
#define ZK_COMMON_STORETABLE_H

#include <string>

#include "ZkPackage.h"

class ViewListing;

struct StoreTable {
    // Whether the host gets the store's own handle values (the sibling's pointers), which
    // are recorded by address; the other stores' handles reach the host as slot values.
    bool ownHandleValues;
    // Whether an open that fails for any reason passes the request on to the next store
    // (otherwise only "not found" does).
    bool openFailuresPassOn;

    // Whether the store has the file; the walk stops at the first yes.
    bool (*check)(void* store, const char* name, FILETYPE kind);
    // The walk moves on when the store answers ZKPRESULT_NOTFOUND.
    ZKPRESULT (*open)(void* store, const char* name, void*& handle);
    ZKPRESULT (*dump)(void* store, const char* name, void*& buffer, unsigned long& size);
    // Adds the store's children of directory (normalised, "" for the top) to view; whether
    // the store has the directory. Null for a store that reaches its files by name only.
    bool (*list)(void* store, const std::string& directory, ViewListing& view);
    // Opens and closes an archive of the store (null: the store has none to open).
    ZKPRESULT (*openArchive)(void* store, const char* name);
    void (*closeArchive)(void* store, const char* name);

    int (*read)(void* store, void* handle, void* buffer, unsigned long bytes);
    bool (*seek)(void* store, void* handle, long offset, ZKSEEKMODE origin);
    long (*tell)(void* store, void* handle);
    bool (*isEof)(void* store, void* handle);
    long (*length)(void* store, void* handle);
    ZKPRESULT (*close)(void* store, void* handle);
};

// A store's own operation in its table: &StoreCall<&CPakManager::ReadFile>::Call has the
// table's signature (the store's object, then the operation's arguments, a handle as the
// void* the main manager keeps) and calls the operation directly, its answer converted to
// the table's type; no layer of forwarding functions stands between the two.
template <auto Operation>
struct StoreCall;

template <typename Store, typename Answer, typename... Params, Answer (Store::*Operation)(Params...)>
struct StoreCall<Operation> {
    template <typename Result, typename... Args>
    static Result Call(void* store, Args... args) {
        return static_cast<Result>((static_cast<Store*>(store)->*Operation)(static_cast<Params>(args)...));
    }
};

#endif
