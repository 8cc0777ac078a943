# Cartridge DMA.
tarvo_add_gtest(tarvo_dma_tests SOURCES tests/dma_tests.cpp LIBS tarvo_core tarvo_kit_testing)
