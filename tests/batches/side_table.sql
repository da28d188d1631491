IF OBJECT_ID('TabKvazbyImp_EXT') IS NULL 
  Begin 
    CREATE TABLE TabKvazbyImp_EXT(ID INT Null, _Vyssi_NazevAnglicky NVARCHAR(100) Null, _Vyssi_ProductGroupID NVARCHAR(30) Null, _Vyssi_GTIN NVARCHAR(14) Null) 
	 End 
Else 
  Begin 
    IF COLUMNPROPERTY(OBJECT_ID(N'dbo.TabKvazbyImp_EXT'),N'_Vyssi_NazevAnglicky',N'AllowsNull') IS NULL 
      ALTER TABLE dbo.TabKvazbyImp_EXT ADD _Vyssi_NazevAnglicky NVARCHAR(100) NULL 
    IF COLUMNPROPERTY(OBJECT_ID(N'dbo.TabKvazbyImp_EXT'),N'_Vyssi_ProductGroupID',N'AllowsNull') IS NULL 
      ALTER TABLE dbo.TabKvazbyImp_EXT ADD _Vyssi_ProductGroupID NVARCHAR(30) NULL 
    IF COLUMNPROPERTY(OBJECT_ID(N'dbo.TabKvazbyImp_EXT'),N'_Vyssi_GTIN',N'AllowsNull') IS NULL 
      ALTER TABLE dbo.TabKvazbyImp_EXT ADD _Vyssi_GTIN NVARCHAR(14) NULL 
  End 
