#pragma once

#include "dataprovider.h"
#include "mirelocore.h"

// The session's channels, their cuts by selection, per-group result columns and the reference-material values.
class MIRELO_CORE_EXPORT ChannelDataProvider : public DataProvider
{
public:
    ChannelDataProvider() = default;

    void populate(ProviderItem *item) override;
};
