# The one version of Murivo, read by the main project and by the Windows test project
# (tests/windows): the file version the build stamps into the executable and the About box reads back
# from the file, and the product version text beside it.
set(MURIVO_FILE_VERSION 1.0.1.60)
set(MURIVO_PRODUCT_VERSION "1.0.0.0")
