# Cartridge DMA (its tests deliver completions through the OS layer's external message queue).
tarvo_add_gtest(tarvo_dma_tests SOURCES tests/dma_tests.cpp LIBS tarvo_core tarvo_kit_testing ostrel)
