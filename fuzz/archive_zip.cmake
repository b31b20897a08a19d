velorin_fuzz(archive_zip SOURCES archive_zip_fuzz.cpp DEPS velorin_files)
