# descr units
