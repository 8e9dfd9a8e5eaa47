#pragma once

// The browse-data filter dialog of one table, as the catalog keeps it: the
// window itself lives in a window library; the table only owns and frees it.
class TBrowseFilterDialog
{
public:
    virtual ~TBrowseFilterDialog() = default;
};
