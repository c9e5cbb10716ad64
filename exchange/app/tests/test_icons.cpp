// The window's icons are made once: a node that changes its image gets the same icon
// as before, so the pixmap cache of the tree does not take a new entry per change.
#include "exchange/app/icons.h"
#include "exchange/engine/objectcache.h"

#include <gtest/gtest.h>

using namespace exchange;

TEST(ExchangeIcons, EachImageIsMadeOnceAndDistinctImagesDiffer)
{
    const int images[] = {ImageMeterPolledBase, ImageMeterPolledBase + 1, ImageMeterBuilt, ImageMeterAllOff,
                          ImageCircuitPolledBase, ImageCircuitActive, ImageCircuitOff};
    for (int image : images) {
        SCOPED_TRACE(image);
        EXPECT_EQ(treeIcon(image).cacheKey(), treeIcon(image).cacheKey());
    }
    EXPECT_NE(treeIcon(ImageMeterPolledBase).cacheKey(), treeIcon(ImageMeterPolledBase + 1).cacheKey());
    EXPECT_EQ(statusImage(true).cacheKey(), statusImage(true).cacheKey());
    EXPECT_NE(statusImage(true).cacheKey(), statusImage(false).cacheKey());
    for (int state : {0, 1, 2})
        EXPECT_EQ(trayIcon(state).cacheKey(), trayIcon(state).cacheKey());
}
