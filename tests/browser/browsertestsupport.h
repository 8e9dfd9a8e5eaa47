#pragma once
// Shared pieces of the catalog browser tests: a counter of the driver's
// catalog calls and the PostgreSQL catalog most tests browse.
#include "catalog/catalogsupport.h"
#include "settingsfixture.h"
#include "dbaccess/odbcerrors.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

// Counts driver calls by function name while it lives.
class CallCounter
{
public:
    CallCounter()
    {
        Reset();
        odbcdiag::SetTraceObserver(&CallCounter::Observe);
    }
    ~CallCounter() { odbcdiag::SetTraceObserver(nullptr); }
    static void Reset()
    {
        QMutexLocker lock(&Mutex());
        Counts().clear();
    }
    static int Count(const char *function)
    {
        QMutexLocker lock(&Mutex());
        return Counts().value(QLatin1String(function));
    }
    // The catalog listing calls (tables, columns, indexes, keys, procedures).
    static int ListingCalls()
    {
        int n = 0;
        for (const char *f : {"SQLTablesW", "SQLColumnsW", "SQLStatisticsW", "SQLPrimaryKeysW", "SQLForeignKeysW",
                              "SQLProceduresW"})
            n += Count(f);
        return n;
    }
    static int AllCalls()
    {
        QMutexLocker lock(&Mutex());
        int n = 0;
        for (int v : Counts())
            n += v;
        return n;
    }

private:
    static void Observe(const char *function, SQLRETURN)
    {
        QMutexLocker lock(&Mutex());
        ++Counts()[QLatin1String(function)];
    }
    static QMutex &Mutex()
    {
        static QMutex m;
        return m;
    }
    static QHash<QString, int> &Counts()
    {
        static QHash<QString, int> c;
        return c;
    }
};

// Two schemas with a customers table each, a foreign key, a view, a
// materialized view and a function with an output parameter.
inline const char *const kBrowserPgSchema[] = {
    "create schema \"sales dept\"",
    "create table public.customers (id integer primary key, name varchar(40))",
    "create table public.orders (id integer primary key, customer integer references public.customers (id), "
    "amount decimal(10,2))",
    "create table \"sales dept\".customers (id integer primary key, region varchar(20))",
    "create view public.v as select id, name from public.customers",
    "create materialized view public.mv as select id from public.orders",
    "create function public.f(a int, out b text) as $$ select 'x'::text $$ language sql",
};
